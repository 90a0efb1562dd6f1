// Extension-library declarations live with the rest of the window classes.
#pragma once

#include <mfc/afxwin.h>
