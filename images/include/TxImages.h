/*
 * TxImages.h - the Tarvex image library.
 *
 * The image object with its pixel formats, conversion, palettes and geometry;
 * the image file formats (BMP, TIFF, JPEG, PNG) with their readers and writers;
 * and the exchange of images with Windows bitmaps.
 */
#ifndef TX_IMAGES_H
#define TX_IMAGES_H

#include "tximages/image.h"

#include "tximages/files.h"
#include "tximages/bitmap.h"

#endif /* TX_IMAGES_H */
