#pragma once
// A multi-line text control holding lines of plain text (never markup): the
// communication log.  Fixed-pitch font, both scroll bars, no word wrap; Enter
// inserts no line break.  Lines are the system's 8-bit texts (windows-1250).
#include <QPlainTextEdit>
#include <string>

#include "platform/MemoLines.h"

namespace platform {

class TMemo : public QPlainTextEdit, public MemoLines {
    Q_OBJECT
public:
    // fontFamily and fontPixels: the memo's fixed-pitch font.
    TMemo(QWidget* parent, const char* name, const char* fontFamily = "Courier", int fontPixels = 17);

    int LineCount() const override;
    // Removes line index; an index outside 0 .. LineCount() - 1 raises
    // platform::Exception "List index out of bounds (<index>)".
    void DeleteLine(int index) override;
    void AddLine(const std::string& line) override;
    void Clear();

    // The text of line index (same bounds rule as DeleteLine).
    std::string Line(int index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CheckIndex(int index) const;
    // The document always holds one block, so an empty memo and a memo
    // holding one empty line look alike; this tells them apart.
    bool hasLines_ = false;
};

} // namespace platform
