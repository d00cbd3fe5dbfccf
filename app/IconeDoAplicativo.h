#pragma once

#include <QIcon>

// The program's icon (window and notification area), drawn at run time: no image file to ship.
QIcon IconeDoAplicativo();
