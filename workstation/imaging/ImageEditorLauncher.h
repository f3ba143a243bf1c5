#pragma once

class QWidget;
class ThumbStrip;

// Opens the image editor for the strip's chosen pictures (maximised, modal over `host`) and
// lets the strip decode again every picture the editor wrote.
void ConnectImageEditor(ThumbStrip *strip, QWidget *host);
