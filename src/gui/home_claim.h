#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

#include "app/path_lock.h"

class QLocalServer;

namespace quillet::gui {

// One desktop program per home: its settings, lists and packages are not written by two at once.
// The first program holds an exclusive lock in the home for as long as it runs and listens on a
// local socket named after the home; a later one finds the lock held, asks the first to bring
// its window forward and ends.
class HomeClaim : public QObject {
    Q_OBJECT

public:
    explicit HomeClaim(const std::filesystem::path& home, QObject* parent = nullptr);
    ~HomeClaim() override;

    // False when another program holds the home. A home whose lock cannot be made at all (a
    // read-only folder) is claimed without one.
    bool claimed() const { return !busy_; }

    // For a program that is not the first: asks the first to show its window. False when it
    // could not be reached.
    bool askFirstToShow() const;

    // For the first program: the window a later program's request brings forward.
    void setWindow(QWidget* window) { window_ = window; }

    // The local socket's name: the user's and the home's, hashed, so that it is short and safe; a
    // path in $XDG_RUNTIME_DIR when the session has one (else Qt puts it in the temporary folder).
    static QString serverName(const std::filesystem::path& home);

signals:
    // A later program asked; the window, when set, is already shown.
    void showRequested();

private:
    void answerRequests();
    void bringWindowForward();

    QString name_;
    std::optional<app::PathLock> lock_;
    bool busy_ = false;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
};

}  // namespace quillet::gui
