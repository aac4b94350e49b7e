// Sensor service and calibration.
