// quiva-cli batch over a folder of built images: one record per file, the
// outcomes, shards that add up to the single run, a restart that skips what
// is recorded, and GNU parallel spreading the shards. Also SHA-256's vectors.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "CliRun.h"
#include "ImageBuilder.h"
#include "Pe64Parts.h"
#include "analysis/QuivaCore.h"
#include "batch/BatchOutcome.h"
#include "batch/BatchRun.h"
#include "batch/Sha256.h"
#include "cli/Cli.h"

namespace quiva::testing {
namespace {

namespace fs = std::filesystem;

TEST(Sha256, StandardVectors) {
  const auto hex = [](std::string_view text) {
    return Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million 'a' in pieces that straddle the 64-byte blocks.
  Sha256 sha;
  const std::vector<std::uint8_t> piece(997, 'a');
  std::size_t left = 1000000;
  while (left > 0) {
    const std::size_t n = std::min(left, piece.size());
    sha.Update(std::span(piece.data(), n));
    left -= n;
  }
  EXPECT_EQ(sha.FinishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(BatchShard, ParsingAndASplitThatCoversEveryPathOnce) {
  EXPECT_EQ(ParseShard("1/2")->k, 1u);
  EXPECT_EQ(ParseShard("2/2")->n, 2u);
  for (const char* bad :
       {"", "0/2", "3/2", "1/0", "a/2", "1/", "/2", "1/2/3", "1/99999999", "-1/2"}) {
    EXPECT_FALSE(ParseShard(bad)) << bad;
  }
  for (int i = 0; i < 200; ++i) {
    const std::string path = fmt::format("/corpus/{}.exe", i);
    int shards = 0;
    for (unsigned k = 1; k <= 3; ++k) shards += InShard(path, {k, 3}) ? 1 : 0;
    EXPECT_EQ(shards, 1) << path;
  }
}

// A small Delphi 2009 program that detection names.
ImageBuilder DelphiApp(const std::string& formName) {
  ImageBuilder b{VmtLayout::Delphi2009};
  b.SetHeaderMethod(b.CodeStart());
  b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});  // a Delphi fingerprint
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto control = b.AddClass(
      {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
  const auto form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
  b.AddClass({.name = formName,
              .parent = form.ref,
              .unit = "Unit1",
              .methods = {{"FormCreate", b.CodeStart()}}});
  return b;
}

// A folder of images of every outcome, removed again at the end.
class Corpus {
 public:
  Corpus() : root_(fs::path(::testing::TempDir()) / fmt::format("quiva-batch-{}", ::getpid())) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "nested" / "deeper");
    DelphiApp("TForm1").WriteFile(Path("good.exe"));
    DelphiApp("TForm1").WriteFile(Path("nested/copy of good.exe"));  // a duplicate
    DelphiApp("TMain").WriteFile(Path("nested/deeper/other.exe"));
    ImageBuilder truncated = DelphiApp("TForm1");
    truncated.Truncate(0x150);  // the section table runs out of the file
    truncated.WriteFile(Path("truncated.exe"));
    ImageBuilder damaged = DelphiApp("TForm1");
    damaged.Headers().e_lfanew = 0x7FFFFFF0;  // no NT headers where it says
    damaged.WriteFile(Path("damaged.exe"));
    ImageBuilder wide = DelphiApp("TForm1");
    wide.SetPe32Plus(1);
    wide.WriteFile(Path("nested/wide.exe"));
    // A 64-bit Delphi program: TObject and TForm1 under 64-bit VMTs.
    ImageBuilder win64;
    Pe64Parts parts(win64, 1);
    win64.SetEntryPoint(static_cast<Va>(parts.AddCode({0xC3})));
    const Class64Handle tobject = parts.AddClass({.name = "TObject"});
    parts.AddClass({.name = "TForm1", .parent = tobject.reference});
    parts.AddCompilerLine("36.0");
    win64.WriteFile(Path("nested/win64.exe"));
    ImageBuilder plain;
    plain.AddBytes({1, 2, 3, 4});
    plain.WriteFile(Path("plain.dll"));
    ImageBuilder packed = DelphiApp("TForm1");
    packed.AddSection({.name = "UPX1", .data = {1, 2, 3}});
    packed.WriteFile(Path("nested/packed.exe"));
    std::ofstream(Path("readme.txt")) << "not a program\n";
  }
  ~Corpus() { fs::remove_all(root_); }
  Corpus(const Corpus&) = delete;
  Corpus& operator=(const Corpus&) = delete;

  [[nodiscard]] std::string Path(const std::string& relative) const {
    return (root_ / relative).string();
  }
  [[nodiscard]] std::string Root() const { return root_.string(); }

 private:
  fs::path root_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::multiset<std::string> AsSet(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return {lines.begin(), lines.end()};
}

// The engine below quiva-cli: it says nothing itself, tells its observer of
// each file, and hands back why it stopped.
TEST(BatchEngine, TellsItsObserverOfEachFileAndSaysWhyItStopped) {
  const Corpus corpus;
  struct Seen final : BatchObserver {
    std::vector<std::size_t> done;
    std::size_t total = 0;
    std::size_t failures = 0;
    void FileDone(std::size_t d, std::size_t t, std::size_t f) override {
      done.push_back(d);
      total = t;
      failures = f;
    }
  } seen;
  std::ostringstream records;
  BatchOptions options;
  options.paths = {corpus.Root()};
  options.jobs = 2;
  const BatchResult result = RunBatch(options, records, &seen);
  EXPECT_EQ(result.end, BatchEnd::Done);
  EXPECT_EQ(result.message, "");
  const std::size_t files = Lines(records.str()).size();
  EXPECT_EQ(seen.total, files);
  ASSERT_EQ(seen.done.size(), files);
  for (std::size_t i = 0; i < files; ++i) EXPECT_EQ(seen.done[i], i + 1);
  EXPECT_EQ(seen.failures, 2u) << "the truncated and the damaged file";

  const std::string nowhere = corpus.Path("no such folder/out.jsonl");
  options.out = nowhere;
  const BatchResult cannot = RunBatch(options, records, nullptr);
  EXPECT_EQ(cannot.end, BatchEnd::CannotCreateOutput);
  EXPECT_EQ(cannot.message, "Cannot create file \"" + nowhere + "\". No such file or directory");
  EXPECT_EQ(FirstMissingPath({corpus.Root(), nowhere, "x"}), nowhere);
  EXPECT_EQ(FirstMissingPath({corpus.Root()}), std::nullopt);
}

TEST(Batch, OneRecordPerFileWithItsOutcome) {
  const Corpus corpus;
  const CliRun r = RunCli({"batch", "--jobs", "2", corpus.Root()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, nlohmann::json> records;
  for (const std::string& line : Lines(r.out)) {
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_TRUE(records.emplace(record["path"].get<std::string>(), record).second) << line;
  }
  const std::map<std::string, std::string> expected = {
      {"good.exe", "analysed"},
      {"nested/copy of good.exe", "analysed"},
      {"nested/deeper/other.exe", "analysed"},
      {"damaged.exe", "damaged"},
      {"truncated.exe", "truncated"},
      {"nested/wide.exe", "not_delphi"},
      {"nested/win64.exe", "analysed"},
      {"plain.dll", "not_delphi"},
      {"nested/packed.exe", "packed"},
  };
  ASSERT_EQ(records.size(), expected.size()) << r.out;
  for (const auto& [relative, outcome] : expected) {
    const nlohmann::json& record = records.at(corpus.Path(relative));
    EXPECT_EQ(record["outcome"], outcome) << relative;
    EXPECT_EQ(record["size"], fs::file_size(corpus.Path(relative))) << relative;
    EXPECT_EQ(record["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(record.contains("report"), outcome == "analysed") << relative;
    EXPECT_EQ(record.contains("message"), outcome != "analysed") << relative;
    // The version in force, wherever one was (a packed file's is detected).
    EXPECT_EQ(record.contains("compiler"), outcome == "analysed" || outcome == "packed")
        << relative;
  }
  EXPECT_EQ(records.at(corpus.Path("good.exe"))["compiler"], "Delphi 2009");
  EXPECT_EQ(records.at(corpus.Path("good.exe"))["sha256"],
            records.at(corpus.Path("nested/copy of good.exe"))["sha256"]);
  EXPECT_NE(records.at(corpus.Path("good.exe"))["sha256"],
            records.at(corpus.Path("nested/deeper/other.exe"))["sha256"]);
  EXPECT_EQ(records.at(corpus.Path("damaged.exe"))["message"], "Stream read error");
  // The same words as quiva-cli's and the window's refusal.
  EXPECT_EQ(records.at(corpus.Path("truncated.exe"))["message"],
            fmt::format("\"{}\" is truncated: it ends at 0x150, but its headers run to 0x1A0",
                        corpus.Path("truncated.exe")));
  EXPECT_EQ(RunCli({"info", corpus.Path("truncated.exe")}).err,
            "quiva-cli: " + records.at(corpus.Path("truncated.exe"))["message"].get<std::string>() +
                "\n");
  // A 64-bit program is read by the 64-bit analysis: a 32-bit program's
  // classes under a PE32+ header are none, and a 64-bit program's report is
  // the json command's.
  EXPECT_EQ(records.at(corpus.Path("nested/wide.exe"))["message"],
            "This file seems to be not Delphi");
  const nlohmann::json& win64 = records.at(corpus.Path("nested/win64.exe"));
  EXPECT_EQ(win64["compiler"], "Delphi 12 Athens (64-bit) (compiler version 36.0)");
  EXPECT_EQ(win64["report"],
            nlohmann::json::parse(RunCli({"json", corpus.Path("nested/win64.exe")}).out));
  EXPECT_EQ(win64["report"]["classes"][1]["name"], "TForm1");
  // Packing is judged as quiva-cli judges it: the same notice, naming the same packer.
  const std::string packedNotice = records.at(corpus.Path("nested/packed.exe"))["message"];
  EXPECT_EQ(packedNotice, "This file seems to be packed with UPX; unpack it first (upx -d)");
  EXPECT_NE(RunCli({"info", corpus.Path("nested/packed.exe")}).err.find(packedNotice),
            std::string::npos);
  EXPECT_EQ(records.at(corpus.Path("plain.dll"))["message"], "This file seems to be not Delphi");

  // The report is what the json command gives for the file, but for the
  // routines, which only json discovers (code discovery stays out of batch
  // runs, whose speed is the analysis's).
  const CliRun json = RunCli({"json", corpus.Path("good.exe")});
  nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_TRUE(report.contains("routines"));
  report.erase("routines");
  EXPECT_EQ(records.at(corpus.Path("good.exe"))["report"], report);

  // The same run with one job writes the same lines in the same order.
  EXPECT_EQ(RunCli({"batch", "--jobs", "1", corpus.Root()}).out, r.out);
  // A file named outright needs no "MZ".
  const CliRun named = RunCli({"batch", corpus.Path("readme.txt")});
  const std::vector<std::string> lines = Lines(named.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["outcome"], "damaged");
  // A PATH that names nothing is a usage error, and nothing is run.
  const CliRun missing = RunCli({"batch", corpus.Path("readme.txt"), corpus.Path("missing.exe")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, fmt::format("quiva-cli: batch: no file or folder \"{}\"\n",
                                     corpus.Path("missing.exe")));
}

TEST(Batch, ShardsAddUpToTheSingleRun) {
  const Corpus corpus;
  const std::string single = RunCli({"batch", corpus.Root()}).out;
  const std::string first = RunCli({"batch", "--shard", "1/2", corpus.Root()}).out;
  const std::string second = RunCli({"batch", "--shard", "2/2", corpus.Root()}).out;
  EXPECT_EQ(AsSet(first + second), AsSet(single));
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(second.empty());
  const CliRun bad = RunCli({"batch", "--shard", "3/2", corpus.Root()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "quiva-cli: --shard takes K/N with 1 <= K <= N, not \"3/2\"\n");
}

TEST(Batch, RestartSkipsWhatIsRecordedAndDropsACutLine) {
  const Corpus corpus;
  const std::string out = corpus.Path("run.jsonl");
  ASSERT_EQ(RunCli({"batch", "--out", out, corpus.Root()}).status, 0);
  const std::string full = ReadWrittenFile(out);
  std::vector<std::string> lines = Lines(full);
  ASSERT_EQ(lines.size(), 9u);
  // An interrupted run: three records, then half of the fourth.
  {
    std::ofstream cut(out, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 3; ++i) cut << lines[i] << '\n';
    cut << lines[3].substr(0, lines[3].size() / 2);
  }
  ASSERT_EQ(RunCli({"batch", "--out", out, corpus.Root()}).status, 0);
  EXPECT_EQ(AsSet(ReadWrittenFile(out)), AsSet(full));
  // Nothing is left to do: the file stays as it is.
  const std::string before = ReadWrittenFile(out);
  ASSERT_EQ(RunCli({"batch", "--out", out, corpus.Root()}).status, 0);
  EXPECT_EQ(ReadWrittenFile(out), before);
}

TEST(Batch, APathOfAnyBytesGivesValidJsonAndIsSkippedOnRestart) {
  const Corpus corpus;
  const std::string folder = corpus.Path("odd");
  fs::create_directories(folder);
  DelphiApp("TForm1").WriteFile(folder + "/bad\xFF\xC3name\n.exe");
  const std::string out = corpus.Path("odd.jsonl");
  ASSERT_EQ(RunCli({"batch", "--out", out, folder}).status, 0);
  const std::string first = ReadWrittenFile(out);
  const std::vector<std::string> lines = Lines(first);
  ASSERT_EQ(lines.size(), 1u);
  const nlohmann::json record = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(record["path"], folder + "/bad\uFFFD\uFFFDname\n.exe");
  EXPECT_EQ(record["outcome"], "analysed");
  ASSERT_EQ(RunCli({"batch", "--out", out, folder}).status, 0);
  EXPECT_EQ(ReadWrittenFile(out), first);
}

TEST(Batch, GnuParallelSpreadsTheShards) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh installs it)";
  }
  const Corpus corpus;
  const std::string single = corpus.Path("single.jsonl");
  ASSERT_EQ(RunCli({"batch", "--out", single, corpus.Root()}).status, 0);
  // The README's recipe, with two local job slots standing in for machines.
  const std::string command = fmt::format(
      "parallel --will-cite -j2 '{}/src/cli/quiva-cli' batch --jobs 1 --shard {{}}/2 --out "
      "'{}/shard-{{}}.jsonl' "
      "'{}' ::: 1 2 && cat '{}'/shard-*.jsonl > '{}/all.jsonl'",
      QUIVA_BINARY_DIR, corpus.Root(), corpus.Root(), corpus.Root(), corpus.Root());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(AsSet(ReadWrittenFile(corpus.Path("all.jsonl"))), AsSet(ReadWrittenFile(single)));
}

}  // namespace
}  // namespace quiva::testing
