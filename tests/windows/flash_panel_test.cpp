// The movie panel under Wine with the stand-in control registered under the
// Flash player's class: the movies are files the tests make, the private
// folder is looked at on disk, and what reached the control is read from the
// stand-in's log.
#include "preview/flash_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/status_codes.h"
#include "preview/swf_header.h"
#include "support/flash_fixtures.h"
#include "support/swf_movies.h"
#include "support/temp_folder.h"
#include "system/file_utils.h"

namespace {

using preview::TFlashPanel;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// What a fresh player of a 350 x 150 panel receives, up to playing `path`.
std::vector<std::string> PlayerStarted(const std::string& path) {
  // The configuration puts and the -3 verb come before the movie is set, and Play follows it. The
  // rectangle matches the 350 x 150 owner window that SetUp makes.
  return {"create",
          "SetClientSite",
          "DoVerb -5 0,0,350,150",
          "put ScaleMode 0",
          "SetVariable Align AlClient",
          "put WMode Opaque",
          "put Menu false",
          "DoVerb -3 0,0,350,150",
          "put Movie " + path,
          "Play",
          "DoVerb -1 0,0,350,150"};
}

const std::vector<std::string> kPlayerClosed = {"Close", "SetClientSite null", "destroyed"};

// `a` is taken by value, so the callers' lists stay unchanged. For example, Join({"StopPlay"},
// kPlayerClosed) gives StopPlay, Close, SetClientSite null, destroyed.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class FlashPanel : public FlashControlRegistration {
 protected:
  void SetUp() override {
    FlashControlRegistration::SetUp();
    char value[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableA("TEMP", value, sizeof value);
    // GetEnvironmentVariableA returns 0 when TEMP is unset, and a size at least as large as the
    // buffer when the value does not fit. In both cases an empty string is saved instead of a cut
    // value.
    savedTemp_.assign(value, length < sizeof value ? length : 0);
    // Set before any panel exists, because the panel is only made in Panel().
    SetEnvironmentVariableA("TEMP", temp_.Path().c_str());
    owner_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 350, 150, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    Register();
  }
  void TearDown() override {
    // The panel goes first, while its owner window still exists and TEMP still names the test
    // folder. Destroying it closes its player and removes its private folder.
    panel_.reset();
    DestroyWindow(owner_);
    SetEnvironmentVariableA("TEMP", savedTemp_.c_str());
    // Cleared so a call made to fail in one test does not fail in the next.
    SetEnvironmentVariableA("FLASH_STANDIN_FAIL", nullptr);
    FlashControlRegistration::TearDown();
  }

  TFlashPanel& Panel() {
    if (!panel_) panel_ = std::make_unique<TFlashPanel>(owner_);
    return *panel_;
  }
  std::string WriteMovie(const std::string& name, const SwfMovie& movie) {
    const std::string path = movies_ / name;
    WriteTestFile(path, movie.Bytes());
    return path;
  }
  std::vector<std::string> Received() const { return Lines(ReadTestFile(Log())); }
  // Deleting the log means Received() then shows only what the control got after this point.
  void ForgetReceived() const { DeleteFileA(Log().c_str()); }
  std::vector<std::string> TempNames() const {
    std::vector<std::string> names = FolderNames(temp_.Path());
    // Sorted so comparisons do not depend on the order the folder is listed in.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempFolder temp_;    // TEMP of the test: where the private folder goes
  TempFolder movies_;  // the movies, elsewhere
  // TEMP as it was before the test, restored in TearDown.
  std::string savedTemp_;
  // Parent window of the panel, sized to the rectangle the player is given.
  HWND owner_ = nullptr;
  std::unique_ptr<TFlashPanel> panel_;
};

// A folder named FlashPanel already exists, so the panel takes FlashPanel1.
// compressedSWFSegment.swf holds the file after its 8-byte header, and unCompressedSWF.swf holds
// the whole inflated movie. The player is still given the original path, and the colour is the
// background of the default SwfMovie.
TEST_F(FlashPanel, CompressedMovieIsInflatedIntoANumberedFolderAndPlayedFromItsOwnPath) {
  ASSERT_TRUE(CreateDirectoryA((temp_ / "FlashPanel").c_str(), nullptr));
  SwfMovie movie;
  movie.compressed = true;
  movie.padding = 5000;  // more than two blocks of the copy and of the inflater
  const std::string path = WriteMovie("fish.swf", movie);

  EXPECT_EQ(Panel().LoadMovie(path), status::kOk);

  // The folder is reported with a trailing backslash.
  const std::string folder = temp_ / "FlashPanel1\\";
  EXPECT_EQ(Panel().TemporaryFolder(), folder);
  std::vector<std::string> files = FolderNames(folder);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"compressedSWFSegment.swf", "unCompressedSWF.swf"}));
  EXPECT_EQ(ReadTestFile(folder + "compressedSWFSegment.swf"), movie.Bytes().substr(8));
  EXPECT_EQ(ReadTestFile(folder + "unCompressedSWF.swf"), movie.Uncompressed());
  EXPECT_EQ(Panel().Colour(), 0x996633u);
  EXPECT_EQ(Panel().swfFilename(), path);
  EXPECT_EQ(Received(), PlayerStarted(path));
}

// The first movie's padding of 3000 makes its files longer than the second's. Any tail left over
// from the first load would show up in the byte comparisons, and no FlashPanel1 may appear.
TEST_F(FlashPanel, SecondCompressedLoadReusesTheFolderAndReplacesBothFiles) {
  SwfMovie first;
  first.compressed = true;
  first.padding = 3000;
  SwfMovie second;
  second.compressed = true;
  second.colour = 0x123456;
  ASSERT_EQ(Panel().LoadMovie(WriteMovie("first.swf", first)), status::kOk);
  ASSERT_EQ(Panel().LoadMovie(WriteMovie("second.swf", second)), status::kOk);

  const std::string folder = temp_ / "FlashPanel\\";
  EXPECT_EQ(Panel().TemporaryFolder(), folder);
  EXPECT_EQ(TempNames(), std::vector<std::string>{"FlashPanel"});
  EXPECT_EQ(ReadTestFile(folder + "compressedSWFSegment.swf"), second.Bytes().substr(8));
  EXPECT_EQ(ReadTestFile(folder + "unCompressedSWF.swf"), second.Uncompressed());
  EXPECT_EQ(Panel().Colour(), 0x123456u);
}

// Only the first tag is read for the colour. When that tag is something else, the colour is white
// 0xFFFFFF, compressed or not.
TEST_F(FlashPanel, StageColourComesFromTheFirstTagOnly) {
  struct Case {
    bool compressed, hasBackground;
    COLORREF colour;
  };
  const Case cases[] = {{false, true, 0x996633},
                        {false, false, 0xFFFFFF},
                        {true, true, 0x996633},
                        {true, false, 0xFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.compressed) + std::to_string(c.hasBackground));
    // Every case writes to the same movie.swf path. A kept panel would take that path as already
    // loaded, so each case starts a fresh one.
    panel_.reset();
    SwfMovie movie;
    movie.compressed = c.compressed;
    movie.hasBackground = c.hasBackground;
    movie.padding = c.hasBackground ? 0 : 100;  // a first tag other than the colour's
    ASSERT_EQ(Panel().LoadMovie(WriteMovie("movie.swf", movie)), status::kOk);
    EXPECT_EQ(Panel().Colour(), c.colour);
  }
}

// An uncompressed movie is played from its own file, so TEMP stays empty.
TEST_F(FlashPanel, UncompressedMovieMakesNoFolder) {
  ASSERT_EQ(Panel().LoadMovie(WriteMovie("plain.swf", SwfMovie{})), status::kOk);
  EXPECT_EQ(Panel().TemporaryFolder(), "");
  EXPECT_EQ(TempNames(), std::vector<std::string>{});
}

// On a second load the old player gets StopPlay and the closing sequence before the next one is
// created.
TEST_F(FlashPanel, ReleasesThePlayerBeforeMakingTheNextAndClosesItWhenDestroyed) {
  const std::string first = WriteMovie("first.swf", SwfMovie{});
  const std::string second = WriteMovie("second.swf", SwfMovie{});
  ASSERT_EQ(Panel().LoadMovie(first), status::kOk);
  ASSERT_EQ(Panel().LoadMovie(second), status::kOk);
  panel_.reset();
  std::vector<std::string> expected = PlayerStarted(first);
  expected.push_back("StopPlay");
  expected = Join(Join(expected, kPlayerClosed), PlayerStarted(second));
  // Destroying the panel closes the player without stopping it first.
  EXPECT_EQ(Received(), Join(expected, kPlayerClosed));
}

// The "fws" case differs from a valid movie only in its lowercase signature, and it is refused.
// Versions 7 and 2 fall outside the accepted range, compressed too. Each rejection returns its
// code and records the path, while the playing player and its colour 0x010203 stay.
TEST_F(FlashPanel, RejectedMovieLeavesThePlayingOneAndIsRemembered) {
  struct Case {
    const char* name;
    std::string bytes;
    StatusCode code;
  };
  SwfMovie seven;
  seven.version = 7;
  SwfMovie two;
  two.version = 2;
  SwfMovie compressedSeven = seven;
  compressedSeven.compressed = true;
  const Case cases[] = {
      {"text.swf", "not a movie at all", status::kNotFlashMovie},
      {"lower.swf", "fws" + SwfMovie{}.Bytes().substr(3), status::kNotFlashMovie},
      {"seven.swf", seven.Bytes(), status::kFlashVersionTooHigh},
      {"two.swf", two.Bytes(), status::kFlashVersionTooLow},
      {"seven.cws", compressedSeven.Bytes(), status::kFlashVersionTooHigh},
  };
  SwfMovie playing;
  playing.colour = 0x010203;
  ASSERT_EQ(Panel().LoadMovie(WriteMovie("playing.swf", playing)), status::kOk);
  // Only calls made during the rejected loads count, and there must be none.
  ForgetReceived();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = movies_ / c.name;
    WriteTestFile(path, c.bytes);
    EXPECT_EQ(Panel().LoadMovie(path), c.code);
    EXPECT_EQ(Panel().swfFilename(), path);
    // The same path again is taken as already loaded, failed or not.
    EXPECT_EQ(Panel().LoadMovie(path), status::kOk);
    EXPECT_TRUE(Panel().HasPlayer());
    EXPECT_EQ(Panel().Colour(), 0x010203u);
  }
  EXPECT_EQ(Received(), std::vector<std::string>{});
}

// An empty path and the path already playing are both no-ops returning kOk. After StopMovie clears
// the path, turns the colour black and releases the player, the same path loads again with a new
// player.
TEST_F(FlashPanel, EmptyOrUnchangedPathDoesNothingUntilStopped) {
  const std::string path = WriteMovie("fish.swf", SwfMovie{});
  ASSERT_EQ(Panel().LoadMovie(path), status::kOk);
  ForgetReceived();
  EXPECT_EQ(Panel().LoadMovie(""), status::kOk);
  EXPECT_EQ(Panel().LoadMovie(path), status::kOk);
  EXPECT_EQ(Received(), std::vector<std::string>{});
  EXPECT_EQ(Panel().swfFilename(), path);

  Panel().StopMovie();
  EXPECT_EQ(Panel().swfFilename(), "");
  EXPECT_EQ(Panel().Colour(), 0x000000u);
  EXPECT_FALSE(Panel().HasPlayer());
  EXPECT_EQ(Received(), Join({"StopPlay"}, kPlayerClosed));
  ForgetReceived();
  EXPECT_EQ(Panel().LoadMovie(path), status::kOk);
  EXPECT_EQ(Received(), PlayerStarted(path));
}

TEST_F(FlashPanel, StopMovieWithoutPlayerOnlyTurnsBlack) {
  Panel().StopMovie();
  EXPECT_EQ(Panel().Colour(), 0x000000u);
  EXPECT_EQ(Received(), std::vector<std::string>{});
}

// A path with no file behind it still replaces the player. The colour is expected to stay at the
// first movie's 0x996633.
TEST_F(FlashPanel, PathWithoutFileStillGetsANewPlayer) {
  const std::string first = WriteMovie("first.swf", SwfMovie{});
  ASSERT_EQ(Panel().LoadMovie(first), status::kOk);
  ForgetReceived();
  const std::string missing = movies_ / "missing.swf";
  EXPECT_EQ(Panel().LoadMovie(missing), status::kOk);
  EXPECT_EQ(Received(), Join(Join({"StopPlay"}, kPlayerClosed), PlayerStarted(missing)));
  EXPECT_EQ(Panel().Colour(), 0x996633u);
}

// Unregister makes creation fail after the old player has already been stopped and closed. The
// panel is left with no player at all.
TEST_F(FlashPanel, NoControlRegisteredIsMinus403AfterTheOldPlayerWasReleased) {
  const std::string first = WriteMovie("first.swf", SwfMovie{});
  ASSERT_EQ(Panel().LoadMovie(first), status::kOk);
  ForgetReceived();
  Unregister();
  EXPECT_EQ(Panel().LoadMovie(WriteMovie("second.swf", SwfMovie{})),
            status::kFlashControlNotCreated);
  EXPECT_FALSE(Panel().HasPlayer());
  EXPECT_EQ(Received(), Join({"StopPlay"}, kPlayerClosed));
}

// Creation is tried again after each of the three refusals before the player starts normally.
TEST_F(FlashPanel, CreationIsTriedAgainWhileRefused) {
  SetEnvironmentVariableA("FLASH_STANDIN_REFUSE", "3");
  const std::string path = WriteMovie("fish.swf", SwfMovie{});
  ASSERT_EQ(Panel().LoadMovie(path), status::kOk);
  EXPECT_EQ(Received(), Join({"refused", "refused", "refused"}, PlayerStarted(path)));
}

// When StopPlay fails, the old player is neither closed nor recreated. It only gets the -3 verb,
// the new movie, Play and the -1 verb.
TEST_F(FlashPanel, PlayerThatCannotBeStoppedIsKeptAndUsedForTheNextMovie) {
  const std::string first = WriteMovie("first.swf", SwfMovie{});
  const std::string second = WriteMovie("second.swf", SwfMovie{});
  ASSERT_EQ(Panel().LoadMovie(first), status::kOk);
  ForgetReceived();
  SetEnvironmentVariableA("FLASH_STANDIN_FAIL", "StopPlay");
  EXPECT_EQ(Panel().LoadMovie(second), status::kOk);
  EXPECT_EQ(Received(),
            (std::vector<std::string>{"StopPlay", "DoVerb -3 0,0,350,150", "put Movie " + second,
                                      "Play", "DoVerb -1 0,0,350,150"}));
}

// A failed WMode put ends the configuration, so Menu is skipped, but the movie is still set and
// played and the load returns kOk.
TEST_F(FlashPanel, ConfigurationFailureKeepsThePlayerAsFarAsItGot) {
  SetEnvironmentVariableA("FLASH_STANDIN_FAIL", "WMode");
  const std::string path = WriteMovie("fish.swf", SwfMovie{});
  EXPECT_EQ(Panel().LoadMovie(path), status::kOk);
  std::vector<std::string> expected = PlayerStarted(path);
  expected.erase(expected.begin() + 6);  // Menu: the configuration stopped at WMode
  EXPECT_EQ(Received(), expected);
}

// The first case's folder and its compressedSWFSegment.swf are written before inflating fails. A
// header cut to 5 bytes raises FlashPanelError, and a file ending inside the first tag raises
// SwfReadError. A failing Play raises FlashPlayerError. The panel is kept across all four cases.
TEST_F(FlashPanel, FileZlibAndPlayerFailuresRaise) {
  SwfMovie movie;
  movie.compressed = true;
  movie.padding = 3000;
  std::string damaged = movie.Bytes();
  damaged[9] = static_cast<char>(0xFF);  // the zlib header's check fails
  const std::string shortHeader = movie.Bytes().substr(0, 5);
  const std::string endsInFirstTag = SwfMovie{}.Bytes().substr(0, 16);
  struct Case {
    const char* name;
    std::string bytes;
    const char* failingCall;
    const char* error;  // the kind raised
  };
  const Case cases[] = {
      {"damaged.swf", damaged, "", "panel"},
      {"short.swf", shortHeader, "", "panel"},
      {"cut.swf", endsInFirstTag, "", "header"},
      {"play.swf", SwfMovie{}.Bytes(), "Play", "player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("FLASH_STANDIN_FAIL", c.failingCall);
    const std::string path = movies_ / c.name;
    WriteTestFile(path, c.bytes);
    // Starts as "nothing", so a case that raises no error fails the comparison.
    std::string raised = "nothing";
    try {
      Panel().LoadMovie(path);
    } catch (const preview::FlashPanelError&) {
      raised = "panel";
    } catch (const preview::SwfReadError&) {
      raised = "header";
    } catch (const preview::FlashPlayerError&) {
      raised = "player";
    }
    EXPECT_EQ(raised, c.error);
  }
  // Files written before a failure stay until the panel goes.
  EXPECT_EQ(ReadTestFile(temp_ / "FlashPanel\\compressedSWFSegment.swf"), damaged.substr(8));
  // Destroying the panel removes what the failures left behind.
  panel_.reset();
  EXPECT_EQ(TempNames(), std::vector<std::string>{});
}

// Cutting the compressed stream halfway gives a prefix of the inflated movie without an error. The
// prefix is long enough that the colour is still read.
TEST_F(FlashPanel, StreamCutShortGivesAShorterFileWithoutError) {
  SwfMovie movie;
  movie.compressed = true;
  movie.padding = 6000;
  const std::string bytes = movie.Bytes();
  const std::string path = movies_ / "cut.swf";
  WriteTestFile(path, bytes.substr(0, 8 + (bytes.size() - 8) / 2));
  ASSERT_EQ(Panel().LoadMovie(path), status::kOk);
  const std::string rebuilt = ReadTestFile(temp_ / "FlashPanel\\unCompressedSWF.swf");
  const std::string whole = movie.Uncompressed();
  EXPECT_GT(rebuilt.size(), 100u);
  EXPECT_LT(rebuilt.size(), whole.size());
  EXPECT_EQ(rebuilt, whole.substr(0, rebuilt.size()));
  EXPECT_EQ(Panel().Colour(), 0x996633u);
}

// A compressed movie whose stream holds far more than its header says (a few
// kilobytes that inflate to megabytes): inflating stops at the FileLength of
// the header, so the panel writes what the movie claims to be, no more.
TEST_F(FlashPanel, InflatingStopsAtTheLengthTheHeaderGives) {
  const std::string whole = SwfMovie{}.Uncompressed();
  // The movie after its 8-byte header, followed by 4 << 20 = 4194304 zero bytes, which compress to
  // little.
  const std::string body = whole.substr(8) + std::string(4 << 20, '\0');
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<Bytef> packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(body.data()),
                      static_cast<uLong>(body.size()), Z_BEST_COMPRESSION),
            Z_OK);
  const std::string path = movies_ / "bomb.swf";
  // The first byte is swapped to "C" and header bytes 1 to 7 are kept. So FileLength still gives
  // the uncompressed size of the plain movie, far less than the stream holds.
  WriteTestFile(path, "C" + whole.substr(1, 7) + std::string(reinterpret_cast<const char*>(packed.data()), size));

  EXPECT_EQ(Panel().LoadMovie(path), status::kOk);

  const std::string rebuilt = ReadTestFile(temp_ / "FlashPanel\\unCompressedSWF.swf");
  ASSERT_EQ(rebuilt.size(), whole.size());
  // The sizes are already equal, and EXPECT_TRUE keeps a failure from printing both large strings.
  EXPECT_TRUE(rebuilt == whole);
  EXPECT_EQ(Panel().Colour(), 0x996633u);
}

// A FileLength above the documented bound is refused before anything is
// inflated; up to the bound a movie is inflated as usual.
TEST_F(FlashPanel, FileLengthAboveTheBoundIsRefused) {
  struct Case {
    std::uint32_t fileLength;
    StatusCode expected;
  };
  // The bound itself is accepted. One byte more, or the largest 32-bit value, is refused with
  // kMovieTooLarge, and no unCompressedSWF.swf is written.
  const Case cases[] = {{preview::kMaxMovieLength, status::kOk},
                        {preview::kMaxMovieLength + 1, status::kMovieTooLarge},
                        {0xFFFFFFFFu, status::kMovieTooLarge}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileLength);
    SwfMovie movie;
    movie.compressed = true;
    std::string bytes = movie.Bytes();
    // FileLength sits in bytes 4 to 7, low byte first, so 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(c.fileLength >> (8 * i));
    // A new name for each case, since loading the path already loaded would return kOk without
    // reading it.
    const std::string path = movies_ / ("long" + std::to_string(++number) + ".swf");
    WriteTestFile(path, bytes);
    const std::string rebuilt = temp_ / "FlashPanel\\unCompressedSWF.swf";
    // Deleted first, so the existence check reflects this case alone.
    DeleteFileA(rebuilt.c_str());

    EXPECT_EQ(Panel().LoadMovie(path), c.expected);
    EXPECT_EQ(FileExists(rebuilt), c.expected == status::kOk);
  }
}

// Focus is sent only when the panel has a player and its window is visible. SW_SHOWNA shows the
// window without activating it.
TEST_F(FlashPanel, FocusGoesToThePlayerOnlyWhenVisibleWithOne) {
  struct Case {
    bool load, visible;
    bool focused;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.load) + std::to_string(c.visible));
    panel_.reset();
    if (c.load) {
      ASSERT_EQ(Panel().LoadMovie(WriteMovie("fish.swf", SwfMovie{})), status::kOk);
    }
    ShowWindow(Panel().Handle(), c.visible ? SW_SHOWNA : SW_HIDE);
    ForgetReceived();
    Panel().FocusMovie();
    EXPECT_EQ(Received(),
              c.focused ? std::vector<std::string>{"focus"} : std::vector<std::string>{});
  }
}

// Destroying the panel removes its private folder, leaving TEMP empty.
TEST_F(FlashPanel, DestructionRemovesTheFolder) {
  SwfMovie movie;
  movie.compressed = true;
  ASSERT_EQ(Panel().LoadMovie(WriteMovie("fish.swf", movie)), status::kOk);
  ASSERT_EQ(TempNames(), std::vector<std::string>{"FlashPanel"});
  panel_.reset();
  EXPECT_EQ(TempNames(), std::vector<std::string>{});
}

}  // namespace
