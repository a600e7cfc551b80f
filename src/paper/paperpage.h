// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The markup of the paper page: head with its scripts, section headings, question blocks, the links under
// each question, the content conversions and the page's GBK form. Pure text functions; buildPaper
// (paperbuild.h) puts them together.
#include <QByteArray>
#include <QString>

namespace sj {

// Folder of the paper pages inside the work folder; packed HTML contents are unpacked there too, so their
// pictures are referred to relative to the page.
inline const QString kPaperFolderName = QStringLiteral("qrs737cn");

// The favourites link. The web engine drops addresses with an empty host, so the link uses a scheme of
// our own that the window layer registers and sees in its before-navigate hook; the address keeps the
// marks the favourites handler reads: "opermark=collection", "&tmbh=" row number, "&tmid=" id, "&end".
inline const QString kFavouriteScheme = QStringLiteral("sjfav");
inline const QString kFavouriteLinkPrefix = QStringLiteral("sjfav://paper/?opermark=collection&tmbh=");
inline const QString kFavouriteMark = QStringLiteral("opermark=collection");
// sjfav://paper/?opermark=collection&tmbh=N&tmid=ID&end
QString favouriteLink(int rowNumber, const QString& id);

// Where the page's form posts to (a page on the maker's web site) and the default error-feedback page.
inline const QString kPaperFormAction = QStringLiteral("https://www.shijuan.example/sjpost.asp");
inline const QString kDefaultErrorFeedback = QStringLiteral("https://www.shijuan.example/geterror.asp");

// Text content to HTML paragraphs: & < > " escaped, a double CR LF becomes one, every CR LF starts a
// new paragraph, an empty last paragraph is dropped and empty paragraphs keep a full-width blank.
QString txttohtml(const QString& text);
// What lies between "<body ...>" and "</body" (case-insensitive); empty when either is missing. Cells
// that do not sit in a table of their own get one.
QString htmlBody(const QString& page);

// "一、" .. "十四、" for sections 1..14; later sections keep "十四、".
QString sectionNumber(int section);

// The bank's default look of question content (from the start-up block). Colours are 0x00BBGGRR; a
// background of 0 is white. The font applies only when it has a name; style bits: 1 bold, 2 italic,
// 4 underline, 8 strike-out.
struct ContentLook {
    qint32 background = 0;
    QString fontName;
    int fontSize = 0; // points; 0 keeps the size
    qint32 fontColor = 0;
    quint8 fontStyle = 0;
};
// The look as a style element for the body. It stands before the style sheet, which overrides it.
QString contentLookStyle(const ContentLook& look);

// Head of the page up to the opening of the content div and its title line; `lookStyle` (the bank's
// default look) goes before the style sheet's link.
QString pageHead(const QString& title, const QString& styleSheetPath, const QString& lookStyle = {});
// Closes the content div, the form, the body and the document.
QString pageEnd();
// The scripts of the head (display functions, then the zoom functions), as written into the page.
QString displayScripts();
QString zoomScripts();

QString sectionHeading(int section, const QString& type);

// One question of the page.
struct QuestionMarkup {
    QString id;            // tk.id: the element ids are built from it
    int rowNumber = 0;     // row in the paper question table, 1-based (favourites link)
    QString txmark;        // 单选, 多选, 判断 or any other kind (text input)
    int danum = 0;         // option count; 0 means four
    bool hasInputs = true; // false for a compound question
    bool favourite = true; // main questions carry the favourites link
    QString questionHtml;
    QString answerHtml;
    QString explanationHtml;
};
struct PageOptions {
    QString showda = QStringLiteral("0"); // "0": the show-answer link is visible under each question
    QString errorFeedback;                // error-feedback address; empty: no link
};
// What follows the error-feedback address in a question's "错误反馈" link: "opermark=geterror&tmid=" + id,
// joined with "?", or with "&" when the address already holds a query.
QString errorFeedbackQuery(const QString& address, const QString& id);
// Kinds answered in writing (简答, 问答, 程序 and every kind but 单选, 多选, 判断 and 填空): their text box
// has several lines and grows with the text; 填空 keeps its one-line box.
bool isWrittenKind(const QString& txmark);
QString questionBlock(const QuestionMarkup& q, const PageOptions& options);

// The page in GBK. Characters outside GBK become numeric character references (&#N;), so none is lost.
QByteArray encodePage(const QString& page);

} // namespace sj
