#pragma once

// Something that is no regular file planted at the name a saver is given: a
// FIFO, a symlink to a file that must stay as it is, or a folder. The FIFO
// has a reader open without blocking, so that a saver that still opened it
// for writing would not hang the test but leave its bytes in the pipe, which
// unchanged() then sees.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace VNTest {

class PlantedName {
public:
    enum Kind { Fifo, Link, Folder };
    static constexpr Kind kKinds[] = {Fifo, Link, Folder};

    static const char* name(Kind kind) { return kind == Fifo ? "FIFO" : kind == Link ? "symlink" : "folder"; }

    // Plants `kind` at `path`; the link points at `path` + ".kept", which
    // holds "kept".
    PlantedName(Kind kind, const std::string& path) : m_kind(kind), m_path(path), m_kept(path + ".kept") {
        switch (kind) {
        case Fifo:
            m_planted = ::mkfifo(path.c_str(), 0600) == 0;
            m_reader = m_planted ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            m_planted = m_reader >= 0;
            break;
        case Link:
            std::ofstream(m_kept) << "kept";
            m_planted = ::symlink(m_kept.c_str(), path.c_str()) == 0;
            break;
        case Folder: m_planted = ::mkdir(path.c_str(), 0700) == 0; break;
        }
    }
    ~PlantedName() {
        if (m_reader >= 0) ::close(m_reader);
        if (m_kind == Folder)
            ::rmdir(m_path.c_str());
        else
            ::unlink(m_path.c_str());
        ::unlink(m_kept.c_str());
    }
    PlantedName(const PlantedName&) = delete;
    PlantedName& operator=(const PlantedName&) = delete;

    bool planted() const { return m_planted; }

    // The planted thing is still there as it was: the FIFO with nothing
    // written into it, the link and the file it points at, the empty folder.
    bool unchanged() const {
        struct stat info {};
        if (::lstat(m_path.c_str(), &info) != 0) return false;
        switch (m_kind) {
        case Fifo: {
            char byte;  // none: EAGAIN, or end of file when a writer came and went
            return S_ISFIFO(info.st_mode) && ::read(m_reader, &byte, 1) < 1;
        }
        case Link: {
            std::ifstream kept(m_kept);
            return S_ISLNK(info.st_mode) &&
                   std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()) == "kept";
        }
        case Folder: return S_ISDIR(info.st_mode) && emptyFolder();
        }
        return false;
    }

private:
    bool emptyFolder() const {
        DIR* folder = ::opendir(m_path.c_str());
        if (folder == nullptr) return false;
        int entries = 0;
        while (::readdir(folder) != nullptr) ++entries;
        ::closedir(folder);
        return entries == 2;  // "." and ".."
    }

    Kind m_kind;
    std::string m_path, m_kept;
    bool m_planted = false;
    int m_reader = -1;
};

}  // namespace VNTest
