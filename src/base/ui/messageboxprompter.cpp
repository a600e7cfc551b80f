// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/messageboxprompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace sj {

namespace {
// The given parent is used only while it is visible; otherwise the active window is used, which
// may be null and leaves the dialog without an owner.
QWidget* owner(QWidget* parent) {
    if (parent && parent->isVisible()) return parent;
    return QApplication::activeWindow();
}

// Red sits in the lowest byte, green in the next and blue in the third; for example 0x0000FF is
// pure red. The top byte is ignored.
QColor toColor(quint32 ref) {
    return QColor(int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
}

// The inverse of toColor; alpha is dropped.
quint32 toRef(const QColor& c) {
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}
} // namespace

void MessageBoxPrompter::message(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner(parent_));
    // A message may carry an address or a path to copy (a link the desktop could not open).
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

bool MessageBoxPrompter::question(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner(parent_));
    // Yes is the default button, so Enter answers Yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxPrompter::offer(const QString& text, const QString& action, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner(parent_));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* extra = box.addButton(action, QMessageBox::ActionRole);
    extra->setAccessibleName(action);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Clicking the extra button also closes the box; clickedButton tells which button ended it,
    // and only that button gives true.
    return box.clickedButton() == extra;
}

QString MessageBoxPrompter::openFile(const QString& caption, const QString& filter, const QString& folder) {
    return QFileDialog::getOpenFileName(owner(parent_), caption, folder, filter);
}

QString MessageBoxPrompter::saveFile(const QString& caption, const QString& filter,
                                     const QString& suggested) {
    // `suggested` goes in as the starting directory argument, which also proposes the file name.
    return QFileDialog::getSaveFileName(owner(parent_), caption, suggested, filter);
}

bool MessageBoxPrompter::chooseFont(FontChoice& font) {
    // The toolkit's font dialog has no colour: it sits in a dialog of ours with a colour button.
    QDialog dialog(owner(parent_));
    dialog.setWindowTitle(QStringLiteral("字体"));
    auto* v = new QVBoxLayout(&dialog);
    auto* fonts = new QFontDialog(&dialog);
    // Embedded as a plain child widget without its own buttons, so only the outer OK and Cancel
    // end the dialog.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOption(QFontDialog::NoButtons);
    // An empty face falls back to the dialog's own family, and a size of zero or less falls back
    // to 11 points.
    QFont initial(font.face.isEmpty() ? dialog.font().family() : font.face);
    initial.setPointSize(font.size > 0 ? font.size : 11);
    fonts->setCurrentFont(initial);
    v->addWidget(fonts);
    QColor color = toColor(font.color);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* colorButton = buttons->addButton(QStringLiteral("颜色..."), QDialogButtonBox::ActionRole);
    colorButton->setAccessibleName(QStringLiteral("颜色"));
    // The picked colour is kept in the local `color`, captured by reference; a cancelled colour
    // dialog returns an invalid colour, which is ignored.
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        const QColor c = QColorDialog::getColor(color, &dialog, QStringLiteral("颜色"));
        if (c.isValid()) color = c;
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    v->addWidget(buttons);
    // On cancel, `font` stays as it was, even if a colour was picked in between.
    if (dialog.exec() != QDialog::Accepted) return false;
    const QFont chosen = fonts->currentFont();
    font.face = chosen.family();
    // pointSize is -1 for a font sized in pixels; the old size is then kept.
    font.size = chosen.pointSize() > 0 ? chosen.pointSize() : font.size;
    font.color = toRef(color);
    return true;
}

bool MessageBoxPrompter::chooseColor(quint32& color) {
    const QColor c = QColorDialog::getColor(toColor(color), owner(parent_), QStringLiteral("颜色"));
    // Cancelling gives an invalid colour, and `color` is left unchanged.
    if (!c.isValid()) return false;
    color = toRef(c);
    return true;
}

} // namespace sj
