// Brings the records of every logger of the process into the logs pane: the
// logging library hands each formatted record to the hook on the thread that
// logs; the record reaches the pane's document on the GUI thread, as text.
#ifndef VNFGGUI_VIEWS_LOGSOUTPUTCHANNEL_H
#define VNFGGUI_VIEWS_LOGSOUTPUTCHANNEL_H

#include <QObject>
#include <QString>

#include <string>

#include "VNLoggerHook.h"

class QTextDocument;

class LogsOutputChannel : public QObject, public VNLoggerHook {
    Q_OBJECT

public:
    explicit LogsOutputChannel(QTextDocument* document);
    ~LogsOutputChannel() override;

    // Routes the process's records to this channel, or stops doing so. The
    // channel may be destroyed once it is uninstalled, also while another
    // thread is still logging.
    void Install(bool install);

    // The hook operation (any thread).
    void Log(const std::string& formattedRecord) override;

signals:
    void messageArrived(QString text);

public slots:
    void on_messageArrived(QString text);

private:
    QTextDocument* m_document;
    bool m_installed = false;
};

#endif
