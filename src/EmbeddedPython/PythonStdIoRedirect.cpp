/*
 * Turns the pieces of text a script prints into whole log records. Write gathers their UTF-8 bytes
 * in m_pending and cuts them at each line feed, Flush hands over what is left, and both end in
 * LogLine.
 */
#include "PythonStdIoRedirect.h"

#include <Python.h>

#include "EmbPyLogger.h"

VNEMBPY_BIND_LOGGER();

boost::python::object PythonStdIoRedirect::Write(const boost::python::object& text) {
    if (!PyUnicode_Check(text.ptr())) {
        PyErr_Format(PyExc_TypeError, "write() argument must be str, not %s", Py_TYPE(text.ptr())->tp_name);
        boost::python::throw_error_already_set();
    }
    // Lone surrogates cannot be UTF-8: they are logged escaped.
    boost::python::handle<> bytes(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "backslashreplace"));
    m_pending.append(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
    std::size_t start = 0;
    for (std::size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n', start)) {
        LogLine(m_pending.substr(start, end - start));
        start = end + 1;
    }
    // Keeps only what follows the last line feed: "ab\ncd" logs "ab" and leaves "cd". Without a
    // line feed start is 0 and nothing is erased.
    m_pending.erase(0, start);
    // Counts the characters of the str, not the encoded bytes: "é" returns 1 although two bytes
    // were appended.
    return boost::python::object(boost::python::handle<>(PyLong_FromSsize_t(PyUnicode_GetLength(text.ptr()))));
}

void PythonStdIoRedirect::Flush() {
    std::string line;
    line.swap(m_pending);
    LogLine(std::move(line));
}

void PythonStdIoRedirect::LogLine(std::string line) const {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Logged under the name of the method scripts call.
    const HostCall pass;
    if (!line.empty() && VNLogEnabled(VNLOG_FILE_LOGGER, Poco::Message::PRIO_INFORMATION))
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "Write", "[%d]: %s", __LINE__, line.c_str());
}
