/*
 * Turns a theme name into Qt style sheet text and holds that text for the caller to fetch. The
 * constructor and later switches both go through setStyle(), which replaces the held text as a
 * whole. Nothing here applies the text to a widget or to the application: main() reads it once
 * through styleSheet() and hands it to QApplication, so a later setStyle() shows only after the
 * text is handed over again.
 */
#include "app/CStyleSheet.h"

namespace {

// In this raw string everything up to the closing parenthesis and quote is style sheet text, so a
// // comment put inside would become part of it. Keep it to ASCII: setStyle() decodes it as
// Latin-1, which would turn one UTF-8 character beyond ASCII into several wrong ones. Selectors
// with # match a widget's objectName and MainWindow matches the class name, so renaming either
// drops its rule without an error. The zero-sized add-line and sub-line take away the scroll bars'
// arrow buttons.
const char kOrangeStyle[] = R"(MainWindow {
    background-color: rgb(242, 242, 242);
    border-color: rgb(78, 78, 78);
    color: rgb(79, 104, 136);
}
QPushButton {
    background-color: rgb(232,119,34);
    color: white;
    border-style: solid;
    border-color: black;
    border-radius: 2px;
    padding: 5px;
}
QPushButton:hover {
    background-color: rgb(232,100,0);
    color: rgb(230, 230, 230);
}
QPushButton:pressed {
    background-color: rgb(232,100,0);
    color: rgb(230, 230, 230);
    border: 1px solid rgb(255, 255, 255);
}
QPushButton:disabled {
    color: rgb(232, 163, 111);
}
QTableView {
    selection-background-color: rgb(246, 133, 57);
    background-color: rgb(255, 255, 255);
    color: rgb(52, 73, 94);
    alternate-background-color: rgb(246, 250, 254);
    gridline-color: rgb(231, 236, 241);
    border: 1px solid rgb(231, 236, 241);
}
QHeaderView::section {
    border: none;
    border-bottom: 1px solid rgb(231, 236, 241);
    color: rgb(52, 73, 94);
    background-color: rgb(241, 244, 247);
    font-size: 13px;
}
QDialog {
    background-color: rgb(242, 242, 242);
}
QCheckBox::indicator {
    width: 24px;
    height: 24px;
}
QCheckBox::indicator:checked, QTreeView::indicator:checked, QTableView::indicator:checked, QGroupBox::indicator:checked {
    image: url(:/img/icon_checkbox_checked_orange.png);
}
QCheckBox::indicator:unchecked, QTreeView::indicator:unchecked, QTableView::indicator:unchecked, QGroupBox::indicator:unchecked {
    image: url(:/img/icon_checkbox_unchecked_orange.png);
}
QRadioButton::indicator {
    width: 18px;
    height: 18px;
}
QRadioButton::indicator:checked {
    image: url(:/img/icon_radiobutton_checked_blue.png);
}
QRadioButton::indicator:unchecked {
    image: url(:/img/icon_radiobutton_unchecked_blue.png);
}
QRadioButton, QGroupBox {
    color: rgb(52, 73, 94);
}
QLabel {
    color: rgb(79, 104, 100);
}
QLineEdit {
    color: rgb(79, 104, 131);
}
QScrollBar:vertical {
    width: 16px;
    background: palette(base);
    margin: 0px;
}
QScrollBar:horizontal {
    height: 16px;
    background: palette(base);
    margin: 0px;
}
QScrollBar::handle:vertical {
    background: rgb(204,204,204);
    border-radius: 2px;
    min-height: 20px;
    margin: 2px 4px 2px 4px;
}
QScrollBar::handle:horizontal {
    background: rgb(204,204,204);
    border-radius: 2px;
    min-width: 20px;
    margin: 4px 2px 4px 2px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {
    background: rgb(165,165,165);
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
}
QProgressBar {
    border: 1px solid rgb(200, 200, 200);
    background-color: rgb(255, 255, 255);
}
QProgressBar::chunk {
    border-radius: 5px;
    background-color: #ff8a65;
    width: 1px;
}
QGroupBox#groupBox_search, QGroupBox#groupBox_thumbnail, QGroupBox#groupBox_function, QGroupBox#groupBox_login {
    border: none;
}
QFrame#leftSideBar {
    background-color: rgb(229, 229, 229);
    border-radius: 10px;
}
QToolTip {
    padding: 3px;
    color: rgb(30, 30, 30);
    background-color: rgb(240, 240, 240);
    border: 1px solid rgb(192, 192, 192);
    border-radius: 3px;
}
)";

} // namespace

CStyleSheet::CStyleSheet(const QString &styleName, QObject *parent)
    : QObject(parent)
{
    setStyle(styleName);
}

void CStyleSheet::setStyle(const QString &styleName)
{
    // The whole name must match, with letter case ignored: "orange_style" selects the theme, while
    // "ORANGE" or a name with a blank beside it takes the else branch, which empties the text so
    // that no earlier theme stays.
    if (styleName.compare(QLatin1String("ORANGE_STYLE"), Qt::CaseInsensitive) == 0)
        m_styleSheet = QString::fromLatin1(kOrangeStyle);
    else
        m_styleSheet.clear();
}
