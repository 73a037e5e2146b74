// Logging from signal context.
//
// While the asynchronous logger runs, a thread whose signal mask holds the
// flag signal (above all an interrupt handler installed with that signal in
// its mask) does not call the log channel: its records go through a pipe to
// one logger thread, which passes them to the channel with "asy" in place
// of "thr" at their start.
#ifndef VNLOGGER_VNASYNCLOGGER_H
#define VNLOGGER_VNASYNCLOGGER_H

// Starts the logger thread; the notify signal is blocked in it, the flag
// signal selects the pipe. While it runs, a call only updates the numbers.
void StartAsyncLoggerThread(int notifySignal, int handlerFlagSignal);

// Stops the logger thread after it has passed on every record written so
// far; nothing when it is not running.
void StopAsyncLoggerThread();

// The logger thread's body.
void* AsyncLoggerHandler(void*);

// Keeps a copy of a chunk descriptor and its text in a process-wide list
// (under the start/stop lock; for inspection in a debugger).
struct LoggerChunkDesciptor;
void AsyncLoggerSaveMessage(LoggerChunkDesciptor* descriptor, const char* text);

// Exported process state: pipe ends (read, write; -1 when there is no pipe)
// and the two signal numbers.
extern int g_AsyncLoggerPipeFd[2];
extern int g_SIG_INT_HANDLER_FLAG;
extern int g_SIG_INT_NOTIFY;

#endif
