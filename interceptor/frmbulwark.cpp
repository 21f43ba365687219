#include "interceptor/frmbulwark.h"

frmBULWARK::frmBULWARK() : ui::Form("frmBULWARK") {}

void frmBULWARK::Form_Load() {}
