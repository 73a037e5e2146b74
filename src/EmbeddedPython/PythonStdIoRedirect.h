#pragma once

// The standard output and error of a script: text written to it reaches the
// log ("VNEmbPy", information level), one record per line. A line is logged
// when its line feed arrives (a trailing carriage return is dropped, empty
// lines log nothing); flush() logs a pending partial line.

#include <boost/python/object.hpp>

#include <string>

class PythonStdIoRedirect {
public:
    // Takes a str; returns how many characters it took, as files do.
    boost::python::object Write(const boost::python::object& text);
    void Flush();
    bool IsAtty() const { return false; }

private:
    void LogLine(std::string line) const;

    std::string m_pending;
};
