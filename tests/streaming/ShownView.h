#pragma once
#include "PictureReading.h"
#include "PtzMotion.h"
#include "RtspViewer.h"

#include <QImage>

#include <gtest/gtest.h>

class Scene;

// A picture the player showed, as the landmark readers take it.
Picture pictureOf(const QImage& image);

// Every landmark the picture shows where the head points has its colour.
::testing::AssertionResult showsTheView(const QImage& image, const Scene& scene, const PtzPosition& at);
