/*
 * Takes the calling thread's pending Python error and flattens it into one string of type, value
 * and traceback. Each part has its own fallback text, so an object whose __str__ fails does not
 * cost the other parts. The caller holds the interpreter's lock, and no error is pending
 * afterwards.
 */
#include "PythonErrorText.h"

#include <Python.h>

namespace {

// str(object) as UTF-8, or false (and no pending error) when it cannot be had.
bool TextOfObject(PyObject* object, std::string& text) {
    PyObject* str = PyObject_Str(object);
    const char* utf8 = str != nullptr ? PyUnicode_AsUTF8(str) : nullptr;
    // The UTF-8 text belongs to `str`, so it is copied before the reference is given up.
    if (utf8 != nullptr) text = utf8;
    Py_XDECREF(str);
    if (utf8 == nullptr) PyErr_Clear();
    return utf8 != nullptr;
}

// The entries of traceback.format_tb(traceback) joined by line feeds.
bool TextOfTraceback(PyObject* traceback, std::string& text) {
    PyObject* module = PyImport_ImportModule("traceback");
    PyObject* entries = module != nullptr ? PyObject_CallMethod(module, "format_tb", "O", traceback) : nullptr;
    PyObject* separator = PyUnicode_FromString("\n");
    PyObject* joined = entries != nullptr && separator != nullptr ? PyUnicode_Join(separator, entries) : nullptr;
    // Each step runs only if the one before it succeeded, so one cleanup with Py_XDECREF serves
    // every outcome.
    const bool ok = joined != nullptr && TextOfObject(joined, text);
    Py_XDECREF(joined);
    Py_XDECREF(separator);
    Py_XDECREF(entries);
    Py_XDECREF(module);
    if (!ok) PyErr_Clear();
    return ok;
}

}  // namespace

std::string TakePythonErrorText() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the error and hands over three references, released below. With no error
    // pending all three are null and the default text is returned.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text = "Unfetchable Python error";
    std::string part;
    // ValueError("bad") gives "<class 'ValueError'>: bad", followed by ": " and the traceback if
    // there is one.
    if (type != nullptr) text = TextOfObject(type, part) ? part : "Unknown exception type";
    if (value != nullptr) text += TextOfObject(value, part) ? ": " + part : ": Unparseable Python error: ";
    if (traceback != nullptr)
        text += TextOfTraceback(traceback, part) ? ": " + part : ": Unparseable Python traceback";
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
    return text;
}
