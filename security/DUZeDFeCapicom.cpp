#include "DUZeDFeCapicom.h"

TDFeCapicom::TDFeCapicom(TDFeSSL& dfeSSL) : TDFeSSLClass(dfeSSL) {}
