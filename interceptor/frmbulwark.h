#pragma once
// The client's report dialog. For now only what the start needs of it: a form that loads and
// unloads; its controls and handlers come with the error report.

#include "platform/ui/form.h"

class frmBULWARK : public ui::Form {
public:
    frmBULWARK();

protected:
    void Form_Load() override;
};
