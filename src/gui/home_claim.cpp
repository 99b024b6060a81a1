#include "gui/home_claim.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include <string>
#include <system_error>

#include "text/md5_hex.h"

namespace quillet::gui {
namespace {

// How long a later program waits for the first one's answer; the first answers from its event
// loop, which a box of its own keeps running.
constexpr int kConnectWaitMs = 3000;

// The file whose lock stands for the home; no such file is ever written.
constexpr const char* kClaimName = ".pelorinquillet-home";

}  // namespace

HomeClaim::HomeClaim(const std::filesystem::path& home, QObject* parent)
    : QObject(parent), name_(serverName(home)) {
    app::PathLock lock = app::PathLock::take(home / kClaimName);
    busy_ = lock.busy();
    if (busy_) {
        return;
    }
    if (lock.held()) {
        lock_ = std::move(lock);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that died is no one's: the lock says no other program runs.
    if (lock_) {
        QLocalServer::removeServer(name_);
    }
    if (server_->listen(name_)) {
        connect(server_, &QLocalServer::newConnection, this, &HomeClaim::answerRequests);
    }
}

HomeClaim::~HomeClaim() = default;

QString HomeClaim::serverName(const std::filesystem::path& home) {
    std::error_code error;
    std::filesystem::path canonical =
        std::filesystem::weakly_canonical(std::filesystem::absolute(home, error), error);
    if (error) {
        canonical = home;
    }
    const std::string key = std::to_string(::getuid()) + ":" + canonical.native();
    const QString name = QStringLiteral("pelorinquillet-") + QString::fromStdString(text::md5Hex(key));
    // The session's runtime folder is where a socket belongs: the user's alone, emptied at logout.
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.startsWith(QLatin1Char('/')) && QFileInfo(runtime).isDir()) {
        return runtime + QLatin1Char('/') + name;
    }
    return name;
}

bool HomeClaim::askFirstToShow() const {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kConnectWaitMs)) {
        return false;
    }
    // The connection itself is the request; nothing is read from it.
    socket.disconnectFromServer();
    return true;
}

void HomeClaim::answerRequests() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->disconnectFromServer();
        socket->deleteLater();
    }
    bringWindowForward();
    emit showRequested();
}

void HomeClaim::bringWindowForward() {
    if (window_ == nullptr) {
        return;
    }
    window_->show();
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->raise();
    window_->activateWindow();
}

}  // namespace quillet::gui
