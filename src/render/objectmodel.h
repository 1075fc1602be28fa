// Object models of the object model files (vehicle bodies among them).
#pragma once

struct ObjectModel {
    int loaded = 0;
};

void ObjectModelInit(ObjectModel* model);
// Reads an object model file; 0 on failure (the caller reports the path).
int ObjectModelLoad(ObjectModel* model, const char* path);
void ObjectModelFree(ObjectModel* model);
