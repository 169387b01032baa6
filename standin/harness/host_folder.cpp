#include "standin/harness/host_folder.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "standin/talmor/file_entry.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace harness {
namespace {

namespace fs = std::filesystem;
using talmor::EntryKind;

constexpr const char* kIni = "merdal.ini";
constexpr const char* kExportFile = "DOWODY.TXT";
constexpr const char* kOutbox = "outbox";
constexpr const char* kOutboxPrefix = "outbox/";
constexpr const char* kLastDelivered = "outbox/DOWODY.TXT";

EntryKind kindOf(const fs::path& p) { return talmor::entryKind(p.string()); }

constexpr const char* kMarkText = "A host's folder made by merdal-host or merdal-terminal: merdal.ini,\r\n"
                                  "DOWODY.TXT and the files of outbox/ listed below are theirs, and\r\n"
                                  "merdal-host clears them when a run starts. Delete this file to keep them\r\n"
                                  "from it.\r\n";

// A name the mark may list: a file right in outbox/, no more.
bool listable(const std::string& name) {
  if (name.rfind(kOutboxPrefix, 0) != 0) return false;
  const std::string file = name.substr(std::string(kOutboxPrefix).size());
  return !file.empty() && file != "." && file != ".." && file.find_first_of("/\\:") == std::string::npos;
}

// The files of outbox/ the mark lists, in the order they were made. The mark
// is read within bounds whatever it holds: a line longer than any name the
// runner writes is passed over unkept, and what lies past kMarkMost bytes is
// not read (a file not listed is only left where it is).
constexpr std::size_t kMarkLineMost = 256;
constexpr std::size_t kMarkMost = std::size_t{4} << 20;
std::vector<std::string> listedInMark(const fs::path& folder) {
  std::vector<std::string> names;
  std::ifstream in(folder / kFolderMark, std::ios::binary);
  std::string line;
  bool tooLong = false;
  const auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!tooLong && listable(line)) names.push_back(line);
    line.clear();
    tooLong = false;
  };
  std::size_t read = 0;
  for (int c; read < kMarkMost && (c = in.get()) != std::char_traits<char>::eof(); ++read) {
    if (c == '\n')
      take();
    else if (line.size() < kMarkLineMost)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (read < kMarkMost) take();  // a last line without its end
  return names;
}

bool writeMark(const fs::path& folder, const std::vector<std::string>& names, std::string& error) {
  std::string text = kMarkText;
  for (const std::string& n : names) text += n + "\r\n";
  std::string why;
  if (talmor::replaceWhole((folder / kFolderMark).string(), text, why)) return true;
  error = "cannot mark " + folder.string() + " as the host's folder (" + kFolderMark + "): " + why;
  return false;
}

// The folder `given` names, absolute, without a trailing separator.
fs::path folderOf(const std::string& given) {
  fs::path folder = fs::absolute(given).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

bool isMarked(const fs::path& folder) { return kindOf(folder / kFolderMark) == EntryKind::File; }

// Whether the file can be removed: its folder lets this user change it (on
// Windows, a read-only file is not removed).
bool removable(const fs::path& file) {
#if defined(_WIN32)
  return talmor::writableFile(file.string());
#else
  return access(file.parent_path().string().c_str(), W_OK | X_OK) == 0;
#endif
}

std::string joined(const std::vector<std::string>& names, const char* between = ", ") {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : between) + n;
  return out;
}

// What --keep-state would do in a folder not the host's that holds `files`.
std::string whatKeepingDoes(const std::vector<std::string>& files, const char* program) {
  std::vector<std::string> does;
  std::vector<std::string> others;
  for (const std::string& f : files) {
    if (f == kIni)
      does.push_back("read merdal.ini and write it anew");
    else if (f == kExportFile)
      does.push_back("write DOWODY.TXT anew (the export's file, which the plug-in deletes once it is delivered)");
    else if (f == kLastDelivered)
      does.push_back("put each delivered file over outbox/DOWODY.TXT");
    else
      others.push_back(f);
  }
  if (!others.empty())
    does.push_back("leave " + joined(others) + " as " + (others.size() == 1 ? "it is" : "they are") +
                   " (numbered copies go beside, under free numbers)");
  does.push_back("clear nothing");
  return std::string(program) + " would " + joined(does, ", ");
}

}  // namespace

std::vector<std::string> hostFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const char* name : {kIni, kExportFile})
    if (kindOf(folder / name) == EntryKind::File) found.emplace_back(name);
  if (kindOf(folder / kOutbox) != EntryKind::Folder) return found;
  std::error_code ec;
  for (fs::directory_iterator it(folder / kOutbox, ec), end; !ec && it != end; it.increment(ec))
    if (kindOf(it->path()) == EntryKind::File)
      found.push_back(std::string(kOutboxPrefix) + it->path().filename().string());
  return found;
}

std::vector<std::string> hostLinks(const fs::path& folder) {
  std::vector<std::string> links;
  for (const char* name : {kFolderMark, kIni, kExportFile, kOutbox, kLastDelivered})
    if (kindOf(folder / name) == EntryKind::Link) links.emplace_back(name);
  return links;
}

HostFolder checkHostFolder(const std::string& given, bool clear, bool keep, const char* program) {
  HostFolder h;
  const auto refuse = [&](HostFolder::Result r, std::string why) {
    h.result = r;
    h.error = std::move(why);
    return h;
  };
  if (given.empty()) return refuse(HostFolder::Result::BadFolder, "the host's folder is not named");
  const fs::path folder = folderOf(given);
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    const fs::path parent = folder.parent_path();
    if (!fs::is_directory(parent, ec))
      return refuse(HostFolder::Result::BadFolder, "the host's folder " + given + " cannot be made: its parent " +
                                                       parent.string() + " does not exist (nothing was made)");
    return h;
  }
  if (!fs::is_directory(status)) return refuse(HostFolder::Result::BadFolder, given + " is not a folder");

  if (const std::vector<std::string> links = hostLinks(folder); !links.empty())
    return refuse(HostFolder::Result::BadFolder,
                  given + ": " + joined(links) + (links.size() == 1 ? " is a link" : " are links") + ", which " +
                      program + " neither writes through nor clears: remove " + (links.size() == 1 ? "it" : "them") +
                      ", or name another folder with --dir (nothing was changed)");
  h.marked = isMarked(folder);
  if (h.marked) {
    if (!clear) return h;
    // Each file to clear is checked before any is removed.
    std::vector<std::string> clearing;
    const std::vector<std::string> made = listedInMark(folder);
    for (const std::string& name : hostFiles(folder))
      if (name == kIni || name == kExportFile || std::find(made.begin(), made.end(), name) != made.end())
        clearing.push_back(name);
    for (const std::string& name : clearing)
      if (!removable(folder / name))
        return refuse(HostFolder::Result::CannotUse, "cannot clear " + (folder / name).string() +
                                                         ": its folder cannot be changed (nothing was cleared)");
    h.cleared = clearing;
    return h;
  }
  if (keep) return h;
  if (const std::vector<std::string> files = hostFiles(folder); !files.empty())
    return refuse(HostFolder::Result::BadFolder,
                  given + " holds " + joined(files) + ", not made by " + program +
                      " (its host's folders carry the file " + kFolderMark +
                      "): name a new folder with --dir, which is made, or give --keep-state to work with them; " +
                      whatKeepingDoes(files, program));
  return h;
}

HostFolder prepareHostFolder(const std::string& given, bool clear, bool keep, const char* program) {
  HostFolder h = checkHostFolder(given, clear, keep, program);
  if (h.result != HostFolder::Result::Ready) return h;
  const auto refuse = [&](std::string why) {
    h.result = HostFolder::Result::CannotUse;
    h.error = std::move(why);
    h.cleared.clear();
    return h;
  };
  const fs::path folder = folderOf(given);
  std::error_code ec;
  if (!fs::exists(fs::status(folder, ec))) {
    if (!fs::create_directory(folder, ec))
      return refuse("cannot make the host's folder " + given + ": " + ec.message());
    if (!writeMark(folder, {}, h.error)) return refuse(h.error);
    h.made = h.marked = true;
    return h;
  }
  if (h.marked) {
    if (!clear) return h;
    std::vector<std::string> cleared;
    for (const std::string& name : h.cleared) {
      std::string error;
      if (!talmor::removeName((folder / name).string(), error)) {
        std::string why = "cannot clear " + (folder / name).string() + ": " + error;
        if (!cleared.empty()) why += " (" + joined(cleared) + " already cleared)";
        return refuse(why);
      }
      cleared.push_back(name);
    }
    // The outbox's files it lists are gone, and so are those a user removed.
    if (!writeMark(folder, {}, h.error)) return refuse(h.error);
    return h;
  }
  if (keep) return h;
  if (!writeMark(folder, {}, h.error)) return refuse(h.error);
  h.marked = true;
  return h;
}

bool recordMade(const fs::path& folder, const std::string& name, std::string& error) {
  if (!isMarked(folder) || !listable(name)) return true;
  std::vector<std::string> names = listedInMark(folder);
  for (const std::string& n : names)
    if (n == name) return true;
  names.push_back(name);
  return writeMark(folder, names, error);
}

}  // namespace harness
