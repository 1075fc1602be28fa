// Feeds arbitrary bytes to the driver model file reader (parts with their object models, body
// definitions with links, channels and animations), then expands what it accepts into
// skeletons and poses the bodies from their first animation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/datafile.h"
#include "core/fixed.h"
#include "render/humans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool tables = (BuildTrigTables(), true);
    (void)tables;
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    HumanModel model;
    std::string error;
    if (!HumanModelRead(model, f, version & 0xFF ? 251 : 249, &error))
        return 0;
    for (BodyDefinition& def : model.bodies) {
        BodySkeleton skeleton;
        SkeletonExpand(skeleton, def);
        Pose pose;
        PoseInit(pose);
        pose.boneCount = skeleton.set.Count;
        PoseSetBones(pose, def.anims.empty() ? nullptr : &def.anims[0], skeleton);
        FreePose(pose);
    }
    for (BodyDefinition& def : model.bodies)
        BodyDefinitionFree(def);
    for (HumanPart& part : model.parts)
        ObjectModelFree(&part.model);
    return 0;
}
