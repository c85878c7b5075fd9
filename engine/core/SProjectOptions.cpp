/*
 * Assigns the options field by field and gives the target parameter entries of its own; the copy
 * constructor goes through here too.
 */
#include "core/SProjectOptions.h"

namespace Vesk {

SProjectOptions& SProjectOptions::operator=(const SProjectOptions& other)
{
    if (this == &other)
        return *this;
    newProject = other.newProject;
    hostText = other.hostText;
    projectDirectory = other.projectDirectory;
    projectName = other.projectName;
    objectDirectories = other.objectDirectories;
    parameters = other.parameters;
    // The assignment before only shares the map's data; this makes the deep copy now.
    parameters.detach();
    resourceDirectories = other.resourceDirectories;
    for (int i = 0; i < LayerCount; ++i) {
        layerNames[i] = other.layerNames[i];
        layerVisible[i] = other.layerVisible[i];
    }
    layerCount = other.layerCount;
    return *this;
}

} // namespace Vesk
