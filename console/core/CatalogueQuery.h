#pragma once

// The one query that reads the device catalogue: each row is one device,
// joined from its three tables on the node key.
inline constexpr const char* CatalogueQuery =
    "Select * from tblNode, tblNodeDevice, tblDeviceVideo where tblNode.NodeKey = tblNodeDevice.NodeKey and "
    "tblNodeDevice.NodeKey = tblDeviceVideo.NodeKey ";
