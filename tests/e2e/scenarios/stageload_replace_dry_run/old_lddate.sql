update Filter_Sequence set lddate = '2000/01/01 00:00:00';
update Filter_FIR set lddate = '2000/01/01 00:00:00';
