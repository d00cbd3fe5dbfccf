#pragma once

class QListWidget;
class QString;

// The activity log's list: newest line on top, at most LimiteDeLinhasDoLog lines. Set up once
// by the window, then fed one line at a time.
void PrepararListaDeLog(QListWidget& lista);
void AcrescentarLinhaDeLog(QListWidget& lista, const QString& linha);
