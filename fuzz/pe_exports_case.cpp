// The export-table reader of merdal-check --host under a fuzzer: any bytes,
// read as a host's module, and the report made of them. Every input is
// checked, not only survived: the reader reads only inside the bytes and does
// a bounded number of reads; reading the same bytes twice gives the same
// result; every text it reports in one piece of the file is the file's bytes
// at the offset it gives;
// a present entry lies in the export table's range, taken as the loader takes
// it (the ordinal less the base, modulo 2^32), or was reached by a forward,
// inside the image; a module that is not the host's is told apart by its
// name alone; and the report's table, CSV and JSON hold one row an entry and
// agree with the lookups. Forwards to other modules are followed through
// resolvers of the fuzzer's own, never the file system: one that finds
// nothing (every such forward then missing, every other verdict as without a
// resolver) and one whose "other modules" are the same bytes read again,
// some in two folders and one unusable (a bounded number of reads still).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/host_module.h"
#include "support/utf8.h"
#include "check/pe_exports.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "pe reader: %s\n", what);
  std::abort();
}

void expect(bool holds, const char* what) {
  if (!holds) broken(what);
}

// The input, with every read checked and counted.
class Watched final : public pe::Source {
 public:
  explicit Watched(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, void* to, std::size_t n) const override {
    ++reads;
    expect(n <= pe::kMostText, "a read larger than any piece the reader needs");
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n) std::memcpy(to, bytes_.data() + offset, n);
    return true;
  }
  mutable std::uint64_t reads = 0;

 private:
  std::string_view bytes_;
};

// A text the reader reports lies in the file, as the file holds it.
void inFile(std::string_view bytes, const std::string& text, std::uint64_t offset) {
  if (text.empty()) return;
  expect(text.size() < pe::kMostText, "a text longer than the bound");
  expect(offset <= bytes.size() && text.size() <= bytes.size() - offset, "a text outside the file");
  expect(bytes.substr(offset, text.size()) == text, "a text that is not the file's bytes");
  expect(text.find('\0') == std::string::npos, "a text with a zero inside");
}

bool same(const pe::Lookup& a, const pe::Lookup& b) {
  return a.state == b.state && a.address == b.address && a.forwarder == b.forwarder &&
         a.forwarderOffset == b.forwarderOffset && a.forwards == b.forwards && std::strcmp(a.why, b.why) == 0 &&
         a.where == b.where;
}

// Finds no module at all.
class Nowhere final : public pe::Resolver {
 public:
  Found find(const std::string&) override {
    Found f;
    f.where = "nowhere";
    return f;
  }
};

// Other modules made of the same bytes, by the forwarder's module name's
// first letter: "A" one module, "B" one in both folders, "D" unusable, any
// other none.
class SameBytes final : public pe::Resolver {
 public:
  explicit SameBytes(const pe::Source& source) : a_(source, "A"), b_(source, "B") {}
  Found find(const std::string& name) override {
    ++calls;
    Found f;
    const char first = name.empty() ? '\0' : name[0];
    if (first == 'A' || first == 'a') {
      f.module = &a_;
    } else if (first == 'B' || first == 'b') {
      f.module = &a_;
      f.other = &b_;
      f.otherWhere = "b";
    } else if (first == 'D' || first == 'd') {
      f.damaged = true;
    }
    f.where = "a";
    return f;
  }
  unsigned calls = 0;

 private:
  pe::ExportTable a_, b_;
};

std::size_t lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The cells of one CSV row (RFC 4180), its CR LF taken off.
std::size_t csvCells(std::string_view row) {
  std::size_t cells = 1;
  bool quoted = false;
  for (char c : row) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++cells;
  }
  expect(!quoted, "a CSV row ends inside quotes");
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Watched source(bytes);
  const pe::ExportTable module(source, "TALMOR");
  // The headers, the section table (at most kMostSections), the directory
  // and the module's name, each of those two read a piece of the image at a
  // time (a section or the headers): a bounded number of reads, whatever the
  // counts say.
  constexpr std::uint64_t pieces = pe::kMostSections + 1;
  expect(source.reads <= pe::kMostSections + 8 + pieces + (pieces + 1), "too many reads for the headers");
  const pe::ExportTable again(source, "TALMOR");

  expect(module.unreadable() == again.unreadable() && module.detail() == again.detail() &&
             module.exportName() == again.exportName(),
         "the same bytes read twice differ");
  if (module.unreadable() != pe::Unreadable::None) {
    expect(!module.hasExports() && module.exportName().empty(), "exports of an unreadable module");
    expect(!host_check::unreadableText(module, size).empty(), "an unreadable module without its reason");
    if (module.unreadable() == pe::Unreadable::Truncated)
      expect(module.detail() > size, "truncated, yet the bytes it needs are there");
    return 0;
  }
  if (module.exportNameInFile()) inFile(bytes, module.exportName(), module.exportNameOffset());
  expect(module.exportName().size() < pe::kMostText && module.exportName().find('\0') == std::string::npos,
         "a module name past the bound");
  std::string lowered;
  for (char c : module.exportName()) lowered += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  const bool core = module.hasExports() && module.functionCount() > 0 && lowered == "talmor.dll";
  expect(host_check::notTheCore(module).empty() == core, "the host's module told wrongly from another");

  // Every entry merdal calls, and ordinals at the table's edges.
  std::vector<std::uint32_t> ordinals;
  for (const host::EntryUse& use : host::kEntryUses) ordinals.push_back(use.ordinal);
  const std::uint32_t base = module.ordinalBase(), count = module.functionCount();
  for (std::uint32_t o : {base, base + 1, base + count - 1, base + count, base - 1, 0u, 0xFFFFFFFFu})
    ordinals.push_back(o);
  for (std::uint32_t o : ordinals) {
    const std::uint64_t before = source.reads;
    const pe::Lookup l = module.byOrdinal(o);
    // Each forward reads the address (a piece at a time), its text (a piece
    // or kMostText bytes at a time, up to kLongestForwarder) and at most 32
    // steps of a binary search over names and the first name, each an
    // address, a text compared as far as the forwarder's and an ordinal.
    constexpr std::uint64_t text = pieces + pe::kLongestForwarder / pe::kMostText + 1;
    constexpr std::uint64_t step = 4 + text + 33 * (4 + text + 2);
    expect(source.reads - before <= (pe::kMostForwards + 1) * step, "a lookup without bound");
    expect(same(l, module.byOrdinal(o)) && same(l, again.byOrdinal(o)), "one lookup, two results");
    expect(l.forwards <= pe::kMostForwards, "more forwards than the bound");
    if (l.forwarderInFile) inFile(bytes, l.forwarder, l.forwarderOffset);
    expect(l.forwarder.size() < pe::kMostText && l.forwarder.find('\0') == std::string::npos,
           "a forwarder's text past the bound");
    const bool inRange = module.hasExports() && static_cast<std::uint32_t>(o - base) < count;
    if (!inRange) expect(l.state == pe::State::Missing && l.forwards == 0, "found outside the table's range");
    if (l.state == pe::State::Present)
      expect(l.address != 0 && l.address < module.imageSize(), "present outside the image");
    if (l.state == pe::State::Forwarded) expect(!l.forwarder.empty(), "forwarded without a text");
    if (l.state == pe::State::Broken) expect(*l.why != '\0', "damaged without a reason");
    expect(l.where.empty(), "a note of another module without a resolver");

    // A resolver that finds nothing turns every forward to another module
    // into missing, and nothing else.
    Nowhere nowhere;
    const pe::Lookup n = module.byOrdinal(o, &nowhere);
    expect(n.state == (l.state == pe::State::Forwarded ? pe::State::Missing : l.state) && n.forwards == l.forwards &&
               n.forwarder == l.forwarder,
           "a resolver that finds nothing changes a verdict");

    SameBytes others(source);
    const std::uint64_t beforeOthers = source.reads;
    const pe::Lookup r = module.byOrdinal(o, &others);
    // Each way through the modules is at most kMostForwards forwards long,
    // and a module step forks at most in two.
    expect(source.reads - beforeOthers <= (2ull * pe::kMostModuleSteps + 1) * (pe::kMostForwards + 1) * step,
           "a lookup through other modules without bound");
    expect(others.calls <= pe::kMostModuleSteps, "more module steps than the bound");
    expect(r.state != pe::State::Forwarded, "forwarded though the resolver answers");
    expect(r.forwarder == l.forwarder, "another first forwarder through other modules");
    if (l.state != pe::State::Forwarded) expect(same(r, l), "a resolver changes a lookup inside the module");
    if (r.state == pe::State::Present)
      expect(r.address != 0 && r.address < module.imageSize(), "present outside the image");
    if (r.state == pe::State::Broken) expect(*r.why != '\0', "damaged without a reason");
  }

  // The report agrees with the lookups, in every form.
  const host_check::Report report = host_check::examine(module);
  const std::size_t n = std::size(host::kEntryUses);
  expect(report.entries.size() == n, "not a row an entry");
  expect(report.present + report.missing + report.forwarded + report.damaged == n, "the counts do not add up");
  for (const host_check::EntryReport& e : report.entries)
    expect(same(e.lookup, module.byOrdinal(e.use->ordinal)), "the report differs from the lookup");
  // The table: a line an entry after the head and its rule, then the notes,
  // each line within 79 characters whatever the module's texts.
  const std::string table = host_check::table(report);
  std::size_t rows = 0;
  for (std::size_t at = 0, end; at < table.size(); at = end + 1) {
    end = table.find('\n', at);
    expect(end != std::string::npos, "a table line without its end");
    const std::string_view line = std::string_view(table).substr(at, end - at);
    expect(utf8::characters(line) <= 79, "a table line wider than 79 characters");
    rows += line.find("│") != std::string_view::npos;
  }
  expect(rows == n + 1, "the table is not a line an entry");

  const std::string csv = host_check::csv(report);
  expect(lines(csv) == n + 1, "the CSV is not a row an entry");
  for (std::size_t at = 0, end; at < csv.size(); at = end + 2) {
    end = csv.find("\r\n", at);
    expect(end != std::string::npos, "a CSV row without CR LF");
    expect(csvCells(std::string_view(csv).substr(at, end - at)) == 6, "a CSV row of another width");
  }

  const nlohmann::json j = nlohmann::json::parse(host_check::json(report, "TALMOR.DLL"), nullptr, false);
  expect(!j.is_discarded(), "the JSON does not parse");
  expect(j["entries"].size() == n && j["present"] == report.present && j["missing"] == report.missing &&
             j["complete"] == report.complete(),
         "the JSON disagrees with the report");
  for (std::size_t i = 0; i < n; ++i)
    expect(j["entries"][i]["ordinal"] == report.entries[i].use->ordinal, "a JSON entry out of order");
  return 0;
}
