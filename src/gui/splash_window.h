#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace quillet::gui {

// The small window shown while the program starts: a picture, a status line and a progress bar
// from 0 to 100.
class SplashWindow : public QWidget {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);

    void setStatus(const QString& status);
    QString status() const;
    void setProgress(int percent);
    int progress() const;

private:
    QLabel* status_;
    QProgressBar* progress_;
};

}  // namespace quillet::gui
