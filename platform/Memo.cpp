#include "platform/Memo.h"

#include <QFont>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/Cp1250.h"
#include "platform/Exception.h"

namespace platform {

TMemo::TMemo(QWidget* parent, const char* name, const char* fontFamily, int fontPixels) : QPlainTextEdit(parent)
{
    setObjectName(QString::fromLatin1(name));
    QFont f(QString::fromLatin1(fontFamily));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(fontPixels);
    setFont(f);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    // Text the user types into an empty memo makes it hold a line.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!document()->isEmpty())
            hasLines_ = true;
    });
}

int TMemo::LineCount() const { return hasLines_ ? document()->blockCount() : 0; }

void TMemo::CheckIndex(int index) const
{
    if (index < 0 || index >= LineCount())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

void TMemo::DeleteLine(int index)
{
    CheckIndex(index);
    if (LineCount() == 1) {
        Clear();
        return;
    }
    QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor c(block);
    // The block and the line break that joins it to its neighbour go.
    if (block.next().isValid()) {
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    } else {
        c.movePosition(QTextCursor::PreviousBlock);
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}

void TMemo::AddLine(const std::string& line)
{
    const QString text = FromCp1250(line);
    // Keep the view at the bottom only when it was there, so a user reading
    // older lines is not pulled away by each new one.
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (hasLines_)
        c.insertBlock();
    c.insertText(text);
    hasLines_ = true;
    if (atBottom)
        bar->setValue(bar->maximum());
}

void TMemo::Clear()
{
    clear();
    hasLines_ = false;
}

std::string TMemo::Line(int index) const
{
    CheckIndex(index);
    return ToCp1250(document()->findBlockByNumber(index).text());
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace platform
