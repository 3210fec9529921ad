// The two entry functions, bound at load time: a program that uses them does
// not start when either library is missing. Out: a counted reference.
#pragma once

#include "uQV_SendMailIntf.h"
#include "uQV_ZIrurIntf.h"

extern "C" {
QV_EXPORT HRESULT QV_CALL QV_ZIrurIntf(IQV_ZIrur **result);
QV_EXPORT HRESULT QV_CALL QV_SendMailIntf(IQV_SendMail **result);
}
