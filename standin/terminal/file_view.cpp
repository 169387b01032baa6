#include "standin/terminal/file_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "standin/talmor/file_entry.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace term {
namespace {
int rowsShown(int screenHeight) { return std::max(1, screenHeight - 2); }

std::string titleOf(const std::string& name, std::uint64_t bytes, std::uint64_t lines, bool left) {
  return " " + name + (left ? " (left in the host's folder: its delivery was refused, nothing delivered)" : "") + ": " +
         std::to_string(bytes) + " bytes, " + std::to_string(lines) +
         " lines, as its reader sees them, Mazovia shown as UTF-8";
}
}  // namespace

// The delivered file as its receiver reads it: through the format's reader,
// a table of its fields in UTF-8, every fault it names and a summary.
FileView viewOf(const std::string& name, const std::string* bytes, bool left) {
  FileView v;
  if (bytes == nullptr) {
    v.title = " " + name + ": nothing delivered yet";
    return v;
  }
  const dowody::Reading file = dowody::read(*bytes);
  v.lines = dowody::report(file, name);
  v.title = titleOf(name, bytes->size(), file.lines.size(), left);
  return v;
}

namespace {

// A regular file opened for reading, not through a link, and its size then.
class OpenedFile {
 public:
  // Empty `refused` when it is open.
  OpenedFile(const std::string& path, std::string& refused) {
#if defined(_WIN32)
    fd_ = _wopen(std::filesystem::path(path).c_str(), _O_RDONLY | _O_BINARY);
#else
    // Not through a link, and without waiting for a writer at a FIFO.
    fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd_ < 0) {
      refused = path + ": " + (errno == ELOOP ? std::string("a link, not read") : std::strerror(errno));
      return;
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG) {
      refused = path + " is not a regular file: not read";
      return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~OpenedFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Feeds its bytes from the start, at most its size when opened, to the
  // reader; false when a read failed.
  bool feed(dowody::Reader& reader) {
    if (lseek(fd_, 0, SEEK_SET) != 0) return false;
    constexpr std::size_t kPiece = 1 << 16;
    const auto piece = std::make_unique<char[]>(kPiece);
    for (std::uint64_t left = size_; left > 0;) {
      const auto n = read(fd_, piece.get(), static_cast<unsigned>(std::min<std::uint64_t>(left, kPiece)));
      if (n < 0) return false;
      if (n == 0) break;
      reader.feed(std::string_view(piece.get(), static_cast<std::size_t>(n)));
      left -= static_cast<std::uint64_t>(n);
    }
    reader.finish();
    return true;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The table's first rows, as many as the pane keeps.
class FirstRows : public dowody::LineSink {
 public:
  FirstRows(dowody::Output& out, const std::string& text, const dowody::TableWidths& widths)
      : text_(text), writer_(out, widths) {}
  void line(const dowody::Line& line, const dowody::Fields& fields, std::span<const dowody::Fault> faults) override {
    if (rows_ < kShownRows && text_.size() < kShownTableBytes) {
      writer_.line(line, fields, faults);
      ++rows_;
    } else {
      ++more_;
    }
  }
  std::uint64_t more() const { return more_; }

 private:
  const std::string& text_;
  dowody::TableWriter writer_;
  std::size_t rows_ = 0;
  std::uint64_t more_ = 0;
};

void splitLines(const std::string& all, std::vector<std::string>& lines) {
  for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
    end = std::min(all.find('\n', at), all.size());
    lines.push_back(all.substr(at, end - at));
  }
}

}  // namespace

FileRead readFileView(const std::string& path, bool left) {
  FileRead r;
  const talmor::EntryKind kind = talmor::entryKind(path);
  if (kind == talmor::EntryKind::Nothing) {
    r.view = viewOf(path, nullptr, left);
    return r;
  }
  if (kind != talmor::EntryKind::File) {
    r.refused = "F5: " + path + " is " + talmor::entryKindName(kind) + ", not a regular file: not shown.";
    return r;
  }
  std::string why;
  OpenedFile file(path, why);
  if (!why.empty()) {
    r.refused = "F5: " + why + ".";
    return r;
  }
  // The widths of the columns, then the rows: the file read twice.
  dowody::TableMeasure measure;
  dowody::Reader measuring(measure, false);
  if (!file.feed(measuring)) {
    r.refused = "F5: " + path + ": " + std::strerror(errno) + ".";
    return r;
  }
  std::string table;
  dowody::Output out(table);
  FirstRows rows(out, table, measure.widths());
  dowody::Reader reading(rows);
  if (!file.feed(reading)) {
    r.refused = "F5: " + path + ": " + std::strerror(errno) + ".";
    return r;
  }
  out.text();  // cut to what is written
  const dowody::Tally& tally = reading.tally();
  splitLines(table, r.view.lines);
  if (rows.more() > 0)
    r.view.lines.push_back(
        std::string("(").append(std::to_string(rows.more())).append(" more lines of the file are not shown here)"));
  splitLines(dowody::faultList(reading.listed(), reading.warned()) +
                 dowody::summary(tally, reading.listed().size(), reading.warned().size(), path),
             r.view.lines);
  r.view.title = titleOf(path, tally.bytes, tally.lines, left);
  return r;
}

void FileView::move(Move m, int screenHeight) {
  const int page = rowsShown(screenHeight);
  const int count = static_cast<int>(lines.size());
  switch (m) {
    case Move::Up: top -= 1; break;
    case Move::Down: top += 1; break;
    case Move::PageUp: top -= page; break;
    case Move::PageDown: top += page; break;
    case Move::Home: top = 0, left = 0; break;
    case Move::End: top = count; break;
    case Move::Left: left -= 8; break;
    case Move::Right: left += 8; break;
  }
  top = std::clamp(top, 0, std::max(0, count - page));
  left = std::max(0, left);
}

void drawFile(Screen& s, const FileView& v) {
  const int w = s.width(), h = s.height();
  s.fill(0, 0, w, h, Attr::Ground);
  s.cursor = {};
  s.fill(0, 0, w, 1, Attr::Bar);
  const std::u32string title = fromUtf8(v.title);
  if (static_cast<std::size_t>(v.left) < title.size())
    s.write(0, 0, std::u32string_view(title).substr(static_cast<std::size_t>(v.left)), Attr::Bar, w);
  for (int i = 0; i < rowsShown(h) && v.top + i < static_cast<int>(v.lines.size()); ++i) {
    const std::u32string line = fromUtf8(v.lines[static_cast<std::size_t>(v.top + i)]);
    if (static_cast<std::size_t>(v.left) < line.size())
      s.write(0, 1 + i, std::u32string_view(line).substr(static_cast<std::size_t>(v.left)), Attr::Ground, w);
  }
  s.fill(0, h - 1, w, 1, Attr::Bar);
  s.write(1, h - 1, U"arrows PgUp PgDn Home End scroll   Esc or F5 back to the register", Attr::Bar, w - 1);
}

}  // namespace term
