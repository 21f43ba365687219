#pragma once
// The data-access control as a form shows it: a bar with its caption between the buttons that
// move to the first, previous, next and last record. What it does with the database is the
// DataControl's (datacontrol.h); the bar only shows it.

#include <array>
#include <string>

#include <QFrame>

#include "platform/data/datacontrol.h"
#include "platform/ui/controls.h"

class QLabel;
class QToolButton;

namespace ui {

class Data : public QFrame, public Control, public vb::DataControl {
    Q_OBJECT
public:
    Data(QWidget* parent, const std::string& name, int16_t index = -1);

    std::string Caption() const;
    void setCaption(const std::string& caption);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitButtons();

    QLabel* m_caption = nullptr;
    std::array<QToolButton*, 4> m_buttons{};
};

}  // namespace ui
