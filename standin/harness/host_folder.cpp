#include "standin/harness/host_folder.h"

#include <fstream>

namespace harness {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHostFiles[] = {"merdal.ini", "DOWODY.TXT"};
constexpr const char* kOutbox = "outbox";

// Anything but a folder: a file, or a link, which a write would go through.
bool isFileEntry(const fs::path& p) {
  std::error_code ec;
  const fs::file_status s = fs::symlink_status(p, ec);
  return !ec && fs::exists(s) && !fs::is_directory(s);
}

bool isMarked(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kFolderMark, ec);
}

bool mark(const fs::path& folder, std::string& error) {
  std::ofstream out(folder / kFolderMark, std::ios::binary);
  out << "A host's folder made by merdal-host or merdal-terminal: merdal.ini,\n"
         "DOWODY.TXT and the files of outbox/ here are theirs, and merdal-host\n"
         "clears them when a run starts. Delete this file to keep them from it.\n";
  out.close();
  if (out) return true;
  error = "cannot mark " + folder.string() + " as the host's folder (" + kFolderMark + ")";
  return false;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::vector<std::string> hostFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const char* name : kHostFiles)
    if (isFileEntry(folder / name)) found.emplace_back(name);
  // An outbox that is a link is counted as itself, not looked into: the
  // files of the folder it leads to are not the host's to clear.
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(folder / kOutbox, ec))) {
    found.emplace_back(kOutbox);
    return found;
  }
  for (fs::directory_iterator it(folder / kOutbox, ec), end; !ec && it != end; it.increment(ec))
    if (isFileEntry(it->path())) found.push_back(std::string(kOutbox) + "/" + it->path().filename().string());
  return found;
}

HostFolder prepareHostFolder(const std::string& given, bool clear, bool keep, const char* program) {
  HostFolder h;
  const auto refuse = [&](HostFolder::Result r, std::string why) {
    h.result = r;
    h.error = std::move(why);
    return h;
  };
  if (given.empty()) return refuse(HostFolder::Result::BadFolder, "the host's folder is not named");
  fs::path folder = fs::absolute(given).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    const fs::path parent = folder.parent_path();
    if (!fs::is_directory(parent, ec))
      return refuse(HostFolder::Result::BadFolder, "the host's folder " + given + " cannot be made: its parent " +
                                                       parent.string() + " does not exist (nothing was made)");
    if (!fs::create_directory(folder, ec) || !mark(folder, h.error)) {
      if (ec) h.error = "cannot make the host's folder " + given + ": " + ec.message();
      return refuse(HostFolder::Result::CannotUse, h.error);
    }
    h.made = h.marked = true;
    return h;
  }
  if (!fs::is_directory(status)) return refuse(HostFolder::Result::BadFolder, given + " is not a folder");

  h.marked = isMarked(folder);
  const std::vector<std::string> files = hostFiles(folder);
  if (h.marked) {
    if (!clear) return h;
    for (const std::string& name : files) {
      if (fs::remove(folder / name, ec)) h.cleared.push_back(name);
      if (ec)
        return refuse(HostFolder::Result::CannotUse, "cannot clear " + (folder / name).string() + ": " + ec.message());
    }
    return h;
  }
  if (keep) return h;
  if (!files.empty())
    return refuse(HostFolder::Result::BadFolder,
                  given + " holds " + joined(files) + ", not made by " + program +
                      " (its host's folders carry the file " + kFolderMark +
                      "): name a new folder with --dir, which is made, or give --keep-state to work with them");
  if (!mark(folder, h.error)) return refuse(HostFolder::Result::CannotUse, h.error);
  h.marked = true;
  return h;
}

}  // namespace harness
