#pragma once
// One running reader per installed copy. The first start listens on a local socket named after the
// executable's path (app/singleinstancename.h); a later start of the same copy connects, asks the first to
// restore and raise its window, and ends.
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

namespace sj {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answered: it has been asked to come to the front; this one should end.
    bool askRunningInstance(int timeoutMs = 1000);
    // Starts listening (a stale socket of a crashed run is removed); false when that fails.
    bool listen();
    // The window brought to the front when a later start asks for it.
    void setWindow(QWidget* window) { window_ = window; }

signals:
    void activationRequested();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
};

} // namespace sj
