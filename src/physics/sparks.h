// Sparks and skid marks.
#pragma once

void SparksClear();
