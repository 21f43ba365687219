#include "platform/data/databar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace ui {

namespace {

QToolButton* moveButton(QWidget* bar, Qt::ArrowType arrow, const char* text)
{
    auto* button = new QToolButton(bar);
    button->setArrowType(arrow);
    button->setText(QString::fromLatin1(text));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return button;
}

// The move buttons are half as wide as the bar is high inside its border, as narrow as the
// original's: the style's own tool buttons would leave a bar of the usual size no room for its
// caption.
int dataBarButtonWidth(int barHeight) { return std::max(8, (barHeight - 4) / 2); }

}  // namespace

Data::Data(QWidget* parent, const std::string& name, int16_t index)
    : QFrame(containerFor(parent)), Control(*this, name, index)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    // No record source is ever opened by the programs that show the bar, so the buttons move
    // nowhere; they are there to be seen.
    m_buttons = {moveButton(this, Qt::LeftArrow, "|<"), moveButton(this, Qt::LeftArrow, "<"),
                 moveButton(this, Qt::RightArrow, ">"), moveButton(this, Qt::RightArrow, ">|")};
    row->addWidget(m_buttons[0]);
    row->addWidget(m_buttons[1]);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setIndent(4);
    row->addWidget(m_caption, 1);
    row->addWidget(m_buttons[2]);
    row->addWidget(m_buttons[3]);
    fitButtons();
    show();
}

void Data::resizeEvent(QResizeEvent* event)
{
    fitButtons();
    QFrame::resizeEvent(event);
}

void Data::fitButtons()
{
    const int width = dataBarButtonWidth(height());
    for (QToolButton* button : m_buttons) button->setFixedWidth(width);
}

std::string Data::Caption() const { return m_caption->text().toStdString(); }

void Data::setCaption(const std::string& caption) { m_caption->setText(QString::fromStdString(caption)); }

}  // namespace ui
