// The channel of a program's log file, with rotation by size.
//
// The log folder is shared with its group, whose members may plant names in
// it. So the file is never opened by a name that might be a link: the first
// open takes only a regular file of this process's user (a link is not
// followed), and after a rotation the file is made afresh (exclusive, no
// link followed). The rotated file moves to "<path>.<UTC time, ms>" without
// replacing anything there, and only when the log path still names the open
// file. When the log path cannot be had again, records go on into the open
// file: nothing is lost and nothing is written elsewhere.
#ifndef VNLOGGER_INTERNAL_VNLOGFILECHANNEL_H
#define VNLOGGER_INTERNAL_VNLOGFILECHANNEL_H

#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace VNLoggerInternal {

class VNLogFileChannel : public Poco::Channel {
public:
    // Rotates when the file holds `rotateBytes` or more before a record, and
    // on open when the file is not empty; keeps the `keepRotated` newest
    // rotated files of this user.
    VNLogFileChannel(std::string path, uint64_t rotateBytes, unsigned keepRotated, mode_t mode);

    void open() override;
    void close() override;
    void log(const Poco::Message& msg) override;
    void setProperty(const std::string&, const std::string&) override {}
    std::string getProperty(const std::string&) const override { return std::string(); }

    // Whether a file is open.
    bool isOpen();

protected:
    ~VNLogFileChannel() override;

private:
    bool openExisting();
    void rotate();
    bool pathNamesOpenFile() const;
    std::string freeArchiveName(const std::string& base) const;
    void purge();

    const std::string m_path;
    const uint64_t m_rotateBytes;
    const unsigned m_keepRotated;
    const mode_t m_mode;
    std::mutex m_mutex;
    int m_fd = -1;
    uint64_t m_size = 0;
    // The size at which the next rotation is tried, raised when one fails.
    uint64_t m_nextRotation = 0;
};

}  // namespace VNLoggerInternal

#endif
