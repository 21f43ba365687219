#include "platform/data/databar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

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
    row->addWidget(moveButton(this, Qt::LeftArrow, "|<"));
    row->addWidget(moveButton(this, Qt::LeftArrow, "<"));
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setIndent(4);
    row->addWidget(m_caption, 1);
    row->addWidget(moveButton(this, Qt::RightArrow, ">"));
    row->addWidget(moveButton(this, Qt::RightArrow, ">|"));
    show();
}

std::string Data::Caption() const { return m_caption->text().toStdString(); }

void Data::setCaption(const std::string& caption) { m_caption->setText(QString::fromStdString(caption)); }

}  // namespace ui
