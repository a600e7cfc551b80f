#include "base/ui/messageboxprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace sj {

namespace {
QWidget* owner(QWidget* parent) {
    if (parent && parent->isVisible()) return parent;
    return QApplication::activeWindow();
}
} // namespace

void MessageBoxPrompter::message(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner(parent_));
    box.exec();
}

bool MessageBoxPrompter::question(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner(parent_));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString MessageBoxPrompter::openFile(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(owner(parent_), caption, QString(), filter);
}

QString MessageBoxPrompter::saveFile(const QString& caption, const QString& filter,
                                     const QString& suggested) {
    return QFileDialog::getSaveFileName(owner(parent_), caption, suggested, filter);
}

} // namespace sj
