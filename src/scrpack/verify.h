// The full check behind "scrpack verify": validation, the rules the
// installer relies on without checking (required slots, consistent sizes, a
// stored codec, names that install without landing on one another), and
// every imploded entry and media file exploded to its recorded size.
#pragma once

#include "format/validation.h"
#include "scrpack/io.h"
#include "scrpack/reader.h"

namespace scrpack {

// Problems are what makes the installer refuse or fail the package. What is
// wrong only in slots that the installer never writes with the package's
// options (0 and 7 always) goes to `warnings` when given.
format::Problems VerifyPackage(RandomInput& in, const ScratchFn& scratch,
                               const ProgressFn& progress = {},
                               format::Problems* warnings = nullptr);

format::Problems VerifySaverData(RandomInput& in, const ProgressFn& progress = {});

}  // namespace scrpack
