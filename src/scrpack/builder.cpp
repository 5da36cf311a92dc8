#include "scrpack/builder.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <utility>

#include "format/validation.h"
#include "scrpack/ansi.h"
#include "scrpack/errors.h"
#include "scrpack/pe_machine.h"
#include "scrpack/reader.h"

namespace scrpack {

namespace {

// Offsets and sizes are signed 32-bit fields.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

struct WrittenData {
  bool imploded = false;
  std::uint64_t length = 0;  // bytes now at the start position
};

bool ToImplode(const Compression& compression) { return compression.method != Method::kStore; }

// The workers read the inputs of the files they implode while the builder
// reads others: that needs an input object per file, which every command
// gives; a build that shares one implodes in turn.
std::unique_ptr<ImplodeAhead> StartWorkers(std::vector<ImplodeAhead::Job> jobs,
                                           std::vector<RandomInput*> allInputs, const Workers& workers,
                                           const ProgressFn& progress) {
  if (!ImplodeAhead::Worthwhile(jobs.size(), workers)) return nullptr;
  std::sort(allInputs.begin(), allInputs.end());
  if (std::adjacent_find(allInputs.begin(), allInputs.end()) != allInputs.end()) return nullptr;
  return std::make_unique<ImplodeAhead>(std::move(jobs), workers, progress);
}

// Writes the bytes of `in` at the current position of `out`, stored or
// imploded. "auto" implodes and falls back to storing when that saves nothing;
// the fallback overwrites the imploded bytes, so the caller cuts the file to
// the size it reports in the end. With `ahead`, a file to implode is job
// `job` there, imploded already (and its progress counted by the worker).
WrittenData WriteData(RandomInput& in, const Compression& compression, std::ostream& out,
                      const std::string& outName, const ProgressFn& progress, ImplodeAhead* ahead,
                      std::size_t job) {
  const std::uint64_t start = PositionOf(out, outName);
  const WriteFn write = [&](std::span<const std::uint8_t> bytes) { WriteTo(out, bytes, outName); };
  if (!ToImplode(compression)) {
    CopyRange(in, 0, in.Size(), write, progress);
    return {false, in.Size()};
  }
  if (ahead) {
    const ImplodeAhead::Imploded imploded = ahead->Take(job);
    WrittenData data{false, in.Size()};
    if (compression.method == Method::kImplode || imploded.size < in.Size()) {
      StreamInput bytes(*imploded.stream, in.Name() + " (imploded, temporary)");
      CopyRange(bytes, 0, imploded.size, write);
      data = {true, imploded.size};
    } else {
      CopyRange(in, 0, in.Size(), write);
    }
    ahead->Release(job);
    return data;
  }
  const std::uint64_t imploded =
      ImplodeRange(in, 0, in.Size(), compression.mode, compression.dictionary, write, progress);
  if (compression.method == Method::kImplode || imploded < in.Size()) return {true, imploded};
  SeekTo(out, start, outName);
  CopyRange(in, 0, in.Size(), write);
  return {false, in.Size()};
}

void CheckFits(std::uint64_t end, const std::string& what) {
  if (end > kMaxOffset) {
    throw PlanError(what + " would end at byte " + std::to_string(end) +
                    "; offsets are 32-bit, so files stop at 2 GiB");
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string SlotText(std::size_t slotNumber) {
  return "slot " + std::to_string(slotNumber) + " (" + std::string(kSlotRoles[slotNumber]) + ")";
}

// A package that would install wrong is refused as a whole: the saver data
// tables must pass the installer's checks, and the installed names must not
// land on one another.
void CheckInstalledNames(const PackagePlan& plan) {
  format::PackageHeader header = plan.header;
  for (std::size_t k = 1; k < format::kSlotCount; ++k) {
    if (!plan.slots[k]) continue;
    header.Entries[k].Name = plan.slots[k]->name;
    header.Entries[k].Kind = format::kUsualKind[k];
  }
  std::vector<std::string> mediaPaths;
  if (const auto& data = plan.slots[format::slot::kSaverData]) {
    const SaverDataView view = ReadSaverData(*data->input);
    format::Problems problems = view.problems;
    for (const MediaRow& row : view.rows) mediaPaths.push_back(row.entry.FileName);
    if (problems.empty()) {
      // The installer refuses a package whose slots go where it never takes them from.
      format::ValidateSlotDestinations(header, problems);
      const format::Problems names = format::CheckInstalledNames(header, mediaPaths);
      problems.insert(problems.end(), names.begin(), names.end());
    }
    if (!problems.empty()) {
      std::string text = "the package would not install right:";
      for (const format::Problem& problem : problems) text += "\n  " + problem.message;
      throw PlanError(text);
    }
  }
}

// The installer, the codec it loads and the screen saver must run together.
void CheckMachines(const PackagePlan& plan, Arch arch) {
  const std::pair<RandomInput*, PeRole> programs[] = {
      {plan.stub, PeRole::kInstaller},
      {plan.slots[format::slot::kCodec] ? plan.slots[format::slot::kCodec]->input : nullptr,
       PeRole::kCodec},
      {plan.slots[format::slot::kSaver] ? plan.slots[format::slot::kSaver]->input : nullptr,
       PeRole::kSaver},
  };
  for (const auto& [input, role] : programs) {
    if (!input) continue;
    const auto machine = PeMachine(*input);
    if (!machine) continue;
    if (const std::string problem = MachineProblem(*machine, arch, role); !problem.empty())
      throw PlanError(input->Name() + ": " + problem);
  }
}

void CheckPlan(const PackagePlan& plan) {
  if (!plan.stub) throw PlanError("no installer program image given");
  if (plan.stub->Size() > static_cast<std::uint64_t>(format::StubSize)) {
    throw PlanError(plan.stub->Name() + ": the installer program image is " +
                    std::to_string(plan.stub->Size()) + " bytes, larger than the " +
                    std::to_string(format::StubSize) + " bytes the package header sits behind");
  }
  if (plan.header.Title.size() > format::kTitleSize || !format::IsSafeTitle(plan.header.Title)) {
    throw PlanError("title " + format::Quoted(AnsiToUtf8(plan.header.Title)) +
                    " is longer than 64 bytes or cannot name a folder");
  }
  std::string missing;
  for (std::size_t k = 1; k < format::kSlotCount; ++k) {
    const auto& source = plan.slots[k];
    if (!source) {
      if (!format::SlotRequired(plan.header, k)) continue;
      if (!missing.empty()) missing += ", ";
      missing += SlotText(k);
      continue;
    }
    if (!source->input) throw PlanError(SlotText(k) + ": no input");
    if (!format::IsPlainFileName(source->name) || source->name.size() > format::kMaxNameLength) {
      throw PlanError(SlotText(k) + ": stored name " + format::Quoted(AnsiToUtf8(source->name)) +
                      " is not a plain file name of at most 255 bytes");
    }
  }
  if (!missing.empty()) {
    throw PlanError("the installer needs " + missing +
                    " with these options, and the manifest has none");
  }
  // The installer writes the settings as "saver.dat" into the install folder
  // and then deletes the saver data file: the two must differ.
  if (plan.slots[format::slot::kSaverData] &&
      EqualsIgnoringCase(plan.slots[format::slot::kSaverData]->name, "saver.dat")) {
    throw PlanError(
        SlotText(format::slot::kSaverData) +
        ": the saver data file cannot be called \"saver.dat\", the name of the settings file "
        "the installer writes");
  }
  // The installer loads exactly "impborl.dll", the codec's name after the kind-3 rule.
  if (plan.slots[format::slot::kCodec] &&
      format::WithDllExtension(plan.slots[format::slot::kCodec]->name) != "impborl.dll") {
    throw PlanError(SlotText(format::slot::kCodec) +
                    ": the codec must be stored with the stem \"impborl\"");
  }
  if (plan.arch) CheckMachines(plan, *plan.arch);
  CheckInstalledNames(plan);
}

}  // namespace

std::uint64_t InputBytes(const PackagePlan& plan) {
  std::uint64_t total = plan.stub ? plan.stub->Size() : 0;
  for (const auto& source : plan.slots) {
    if (source && source->input) total += source->input->Size();
  }
  return total;
}

BuiltPackage BuildPackage(const PackagePlan& plan, std::ostream& out, const std::string& outName,
                          const ProgressFn& progress, const Workers& workers) {
  CheckPlan(plan);
  BuiltPackage built;
  built.header = plan.header;

  std::array<Compression, format::kSlotCount> compressions{};
  std::vector<ImplodeAhead::Job> jobs;
  std::vector<RandomInput*> inputs = {plan.stub};
  for (std::size_t k = 1; k < format::kSlotCount; ++k) {
    if (!plan.slots[k]) continue;
    compressions[k] = plan.slots[k]->compression;
    // Exploding needs the codec, so the codec itself is never imploded.
    if (k == format::slot::kCodec) compressions[k].method = Method::kStore;
    if (ToImplode(compressions[k])) jobs.push_back({plan.slots[k]->input, compressions[k]});
    inputs.push_back(plan.slots[k]->input);
  }
  const auto ahead = StartWorkers(std::move(jobs), std::move(inputs), workers, progress);
  std::size_t job = 0;

  SeekTo(out, 0, outName);
  const WriteFn write = [&](std::span<const std::uint8_t> bytes) { WriteTo(out, bytes, outName); };
  CopyRange(*plan.stub, 0, plan.stub->Size(), write, progress);
  WriteZeros(out, static_cast<std::uint64_t>(format::StubSize) - plan.stub->Size(), outName);
  WriteZeros(out, format::kHeaderSize, outName);  // the header, written last

  built.header.Entries[format::slot::kInstaller] = format::InstallerImageEntry();
  auto offset = static_cast<std::uint64_t>(format::kFirstDataOffset);
  for (std::size_t k = 1; k < format::kSlotCount; ++k) {
    const auto& source = plan.slots[k];
    if (!source) {
      // Absent slots point at the next stored entry's start, which is where
      // the next one (if any) will begin.
      built.header.Entries[k] = format::AbsentEntry(k, static_cast<std::int32_t>(offset));
      continue;
    }
    const Compression& compression = compressions[k];
    const WrittenData data =
        WriteData(*source->input, compression, out, outName, progress, ahead.get(), job);
    if (ToImplode(compression)) ++job;
    CheckFits(offset + data.length, outName);
    CheckFits(source->input->Size(), source->input->Name());

    format::PackageEntry& entry = built.header.Entries[k];
    entry.Name = source->name;
    entry.Kind = format::kUsualKind[k];
    entry.StartOffset = static_cast<std::int32_t>(offset);
    entry.EndOffset = static_cast<std::int32_t>(offset + data.length - 1);
    entry.Compressed = data.imploded ? 1 : 0;
    entry.PackedSize = data.imploded ? static_cast<std::int32_t>(data.length) : 0;
    entry.UnpackedSize = static_cast<std::int32_t>(source->input->Size());
    offset += data.length;
    SeekTo(out, offset, outName);
  }

  std::array<std::uint8_t, format::kHeaderSize> header;
  if (!format::WritePackageHeader(built.header, header))
    throw PlanError("the package header cannot hold a name");
  SeekTo(out, static_cast<std::uint64_t>(format::StubSize), outName);
  WriteTo(out, header, outName);
  out.flush();
  if (!out) throw FileError(outName + ": write error");
  built.size = offset;
  return built;
}

std::uint64_t BuildSaverData(format::SaverSettings settings, const std::vector<MediaSource>& media,
                             std::ostream& out, const std::string& outName,
                             const ProgressFn& progress, const Workers& workers) {
  if (media.size() > static_cast<std::size_t>(format::kMaxMediaCount)) {
    throw PlanError(std::to_string(media.size()) +
                    " media files; a saver data file holds at most 108");
  }
  for (const MediaSource& source : media) {
    if (!format::IsSafeMediaPath(source.path) || source.path.size() >= format::kMediaFileNameSize) {
      throw PlanError("media path " + format::Quoted(AnsiToUtf8(source.path)) +
                      " is not a relative path of plain names of at most 255 bytes");
    }
  }
  const auto count = static_cast<std::int32_t>(media.size());
  settings.SetMediaCount(count);
  std::vector<ImplodeAhead::Job> jobs;
  std::vector<RandomInput*> inputs;
  for (const MediaSource& source : media) {
    if (ToImplode(source.compression)) jobs.push_back({source.input, source.compression});
    inputs.push_back(source.input);
  }
  const auto ahead = StartWorkers(std::move(jobs), std::move(inputs), workers, progress);
  std::size_t job = 0;

  const std::uint64_t base = PositionOf(out, outName);
  WriteTo(out, settings.Bytes, outName);
  WriteZeros(out, static_cast<std::uint64_t>(count) * format::kMediaEntrySize,
             outName);  // the table, written last

  std::vector<format::MediaEntry> rows;
  auto offset = static_cast<std::uint64_t>(format::MediaTableEnd(count));
  for (const MediaSource& source : media) {
    CheckFits(source.input->Size(), source.input->Name());
    format::MediaHeader header;
    header.MediaType = source.type;
    WriteZeros(out, format::kMediaHeaderSize, outName);  // filled in below
    const WrittenData data =
        WriteData(*source.input, source.compression, out, outName, progress, ahead.get(), job);
    if (ToImplode(source.compression)) ++job;
    CheckFits(offset + format::kMediaHeaderSize + data.length, outName);
    header.UnpackedSize = static_cast<std::int32_t>(source.input->Size());
    header.StoredSize = static_cast<std::int32_t>(data.length);
    header.Compressed = data.imploded ? 1 : 0;
    std::array<std::uint8_t, format::kMediaHeaderSize> headerBytes;
    format::WriteMediaHeader(header, headerBytes);
    SeekTo(out, base + offset, outName);
    WriteTo(out, headerBytes, outName);

    format::MediaEntry row;
    row.MediaType = source.type;
    row.FileName = source.path;
    row.DataOffset = static_cast<std::int32_t>(offset);
    rows.push_back(row);
    offset += format::kMediaHeaderSize + data.length;
    SeekTo(out, base + offset, outName);
  }

  SeekTo(out, base + format::kSettingsSize, outName);
  for (const format::MediaEntry& row : rows) {
    std::array<std::uint8_t, format::kMediaEntrySize> rowBytes;
    format::WriteMediaEntry(row, rowBytes);  // the path was checked to fit above
    WriteTo(out, rowBytes, outName);
  }
  SeekTo(out, base + offset, outName);
  out.flush();
  if (!out) throw FileError(outName + ": write error");
  return offset;
}

}  // namespace scrpack
