update Sensor set lddate = '2000/01/01 00:00:00';
