update Station set lddate = '2000/01/01 00:00:00';
update Station_Sensor set lddate = '2000/01/01 00:00:00';
update Station_Sensor_Component set lddate = '2000/01/01 00:00:00';
update Station_Digitizer set lddate = '2000/01/01 00:00:00';
update Station_Digitizer_PChannel set lddate = '2000/01/01 00:00:00';
update Station_Datalogger set lddate = '2000/01/01 00:00:00';
update Station_Datalogger_PChannel set lddate = '2000/01/01 00:00:00';
update Station_Datalogger_LChannel set lddate = '2000/01/01 00:00:00';
