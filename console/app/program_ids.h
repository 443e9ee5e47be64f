#pragma once
// Resource ids of the program's own resources (VekKonsol.exe). Plain defines: the resource
// compiler reads this file too.
#define IDI_PROGRAM 128
#define IDB_LOGIN 168
