-- The example network's filter sequences and the two epochs of station
-- XX.ABC, on top of the hardware that examples/ loads (poly.tbl, sensor.tbl,
-- filamp.tbl, datlog.tbl). Plain SQL that SQLite and PostgreSQL both run.

insert into D_Unit(id,name,description) select 901,'COUNTS',null where not exists (select 1 from D_Unit where name='COUNTS');
insert into D_Unit(id,name,description) select 902,'A',null where not exists (select 1 from D_Unit where name='A');

-- Two FIR filters: a half-band 400 -> 200 Hz (odd, 11 taps, 6 stored) and a
-- 200 -> 40 Hz low-pass (even, 16 taps, 8 stored).
insert into Filter_FIR(fir_id,name,symmetry,gain) values (9001,'Q330_FIR1','B',1.0);
insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values
 (9001,1,'N',0.003576532,null),(9001,2,'N',-0.007797274,null),(9001,3,'N',-0.03735412,null),
 (9001,4,'N',0.03331869,null),(9001,5,'N',0.2848015,null),(9001,6,'N',0.4469094,null);
insert into Filter_FIR(fir_id,name,symmetry,gain) values (9002,'Q330_FIR2','C',1.0);
insert into Filter_FIR_Data(fir_id,coeff_nb,type,coefficient,error) values
 (9002,1,'N',-0.00317,null),(9002,2,'N',-0.003128486,null),(9002,3,'N',0.0004423108,null),
 (9002,4,'N',0.01657523,null),(9002,5,'N',0.0514336,null),(9002,6,'N',0.101466,null),
 (9002,7,'N',0.152142,null),(9002,8,'N',0.1842393,null);

-- BB40: 400 -> 200 -> 40 Hz in two filters; SP100: 200 -> 100 Hz; ENV1: no
-- filter at all (the A/D runs at the channel's rate).
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9101,'BB40',2,1.0,1.0);
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9102,'SP100',1,null,null);
insert into Filter_Sequence(seqfil_id,name,nb_filter,gain,frequency) values (9103,'ENV1',0,null,null);
insert into Filter_Sequence_Data(seqfil_id,filter_nb,filter_id) values (9101,1,9201),(9101,2,9202),(9102,1,9203);
insert into Filter(filter_id,gain,frequency,in_sp_rate,out_sp_rate,"offset",delay,correction,seqresp_id) values
 (9201,1.0,1.0,400.0,200.0,0,0.0125,0.0125,9301),
 (9202,1.0,1.0,200.0,40.0,0,0.0375,0.0375,9302),
 (9203,1.0,1.0,200.0,100.0,0,0.025,0.025,9303);
insert into Response(seqresp_id,resp_nb,resp_type,resp_id,unit_in,unit_out,r_type) values
 (9301,1,'F',9001,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D'),
 (9302,1,'F',9002,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D'),
 (9303,1,'F',9001,(select min(id) from D_Unit where name='COUNTS'),(select min(id) from D_Unit where name='COUNTS'),'D');

-- Epoch 1: the STS-2 on digitizer 1 (BHZ, BHN, BHE at 40 Hz) and the vault
-- temperature on digitizer 2 (LKI at 1 Hz), into the Q330 of that time.
insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,ondate,offdate) values
 ('ABC','XX',46.2125,7.3208,1520.0,'Alpe Bianca & <Vault> 1',2,0,2,1,null,null,'2004/05/31 00:00:00','2012/07/18 10:30:00');
-- Epoch 2: the same, with the L-4C through the filter-amplifier (EHZ at 100
-- Hz) in place of the temperature probe, into the Q330 with new firmware.
insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,datumhor,datumver,ondate,offdate) values
 ('ABC','XX',46.2125,7.3208,1520.0,'Alpe Bianca & <Vault> 1',2,1,2,1,null,null,'2012/07/18 10:30:00','3000/01/01 00:00:00');

insert into Station_Sensor(sta,net,sensor_nb,sensor_id,lat,lon,elev,edepth,nb_component,datumhor,datumver,ondate,offdate) values
 ('ABC','XX',1,(select sensor_id from Sensor where serial_nb='29214'),46.2125,7.3208,1520.0,2.5,3,null,null,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',2,(select sensor_id from Sensor where serial_nb='ENV-01'),46.2125,7.3208,1520.0,0.0,1,null,null,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,(select sensor_id from Sensor where serial_nb='29214'),46.2125,7.3208,1520.0,2.5,3,null,null,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',2,(select sensor_id from Sensor where serial_nb='4417'),46.2126,7.3209,1515.0,0.0,1,null,null,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Sensor_Component(sta,net,sensor_nb,component_nb,next_hard_type,next_hard_nb,next_hard_pchannel,azimuth,dip,ondate,offdate) values
 ('ABC','XX',1,1,'D',1,1,0.0,-90.0,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,2,'D',1,2,0.0,0.0,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,3,'D',1,3,90.0,0.0,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',2,1,'D',2,1,0.0,0.0,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,1,'D',1,1,0.0,-90.0,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,2,'D',1,2,0.0,0.0,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,3,'D',1,3,90.0,0.0,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',2,1,'F',1,1,0.0,-90.0,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Filamp(sta,net,filamp_nb,filamp_id,nb_pchannel,ondate,offdate) values
 ('ABC','XX',1,(select filamp_id from Filamp where serial_nb='PA-7001' and ondate='2012/07/18 10:30:00'),1,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Filamp_PChannel(sta,net,filamp_nb,pchannel_nb,next_hard_type,next_hard_nb,next_hard_pchannel,ondate,offdate) values
 ('ABC','XX',1,1,'D',2,1,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Digitizer(sta,net,digi_nb,serial_nb,nb_pri_pchannel,nb_aux_pchannel,ondate,offdate) values
 ('ABC','XX',1,'Q330-4012-A',3,0,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',2,'Q330-4012-B',1,0,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,'Q330-4012-A',3,0,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',2,'Q330-4012-B',1,0,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Digitizer_PChannel(sta,net,digi_nb,pchannel_nb,data_nb,data_pchannel,digi_type,digi_polarity,digi_channel,ondate,offdate) values
 ('ABC','XX',1,1,1,1,'PRI','+',1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,2,1,2,'PRI','+',2,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,3,1,3,'PRI','+',3,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',2,1,1,4,'PRI','+',1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,1,1,1,'PRI','+',1,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,2,1,2,'PRI','+',2,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,3,1,3,'PRI','+',3,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',2,1,1,4,'PRI','+',1,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Datalogger(sta,net,data_nb,data_id,nb_pchannel,ondate,offdate) values
 ('ABC','XX',1,(select data_id from Datalogger where serial_nb='4012' and ondate='2004/05/31 00:00:00'),4,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,(select data_id from Datalogger where serial_nb='4012' and ondate='2012/07/18 10:30:00'),4,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Datalogger_PChannel(sta,net,data_nb,pchannel_nb,seed_io,nb_lchannel,ondate,offdate) values
 ('ABC','XX',1,1,'IO',1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,2,'IO',1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,3,'IO',1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,4,'IO',1,'2004/05/31 00:00:00','2012/07/18 10:30:00'),
 ('ABC','XX',1,1,'IO',1,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,2,'IO',1,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,3,'IO',1,'2012/07/18 10:30:00','3000/01/01 00:00:00'),
 ('ABC','XX',1,4,'IO',1,'2012/07/18 10:30:00','3000/01/01 00:00:00');
insert into Station_Datalogger_LChannel(sta,net,data_nb,pchannel_nb,lchannel_nb,seqfil_id,seedchan,channel,channelsrc,location,rgain,rfrequency,samprate,clock_drift,flags,data_format,comp_type,unit_signal,unit_calib,block_size,ondate,offdate,remark) values
 ('ABC','XX',1,1,1,9101,'BHZ','BHZ','SEED','  ',null,1.0,40.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2004/05/31 00:00:00','2012/07/18 10:30:00',null),
 ('ABC','XX',1,2,1,9101,'BHN','BHN','SEED','  ',null,1.0,40.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2004/05/31 00:00:00','2012/07/18 10:30:00',null),
 ('ABC','XX',1,3,1,9101,'BHE','BHE','SEED','  ',null,1.0,40.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2004/05/31 00:00:00','2012/07/18 10:30:00',null),
 ('ABC','XX',1,4,1,9103,'LKI','LKI','SEED','  ',null,0.0,1.0,0.01,'CW','STEIM1',0,(select min(id) from D_Unit where name='DEGC'),(select min(id) from D_Unit where name='A'),512,'2004/05/31 00:00:00','2012/07/18 10:30:00',null),
 ('ABC','XX',1,1,1,9101,'BHZ','BHZ','SEED','  ',null,1.0,40.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2012/07/18 10:30:00','3000/01/01 00:00:00',null),
 ('ABC','XX',1,2,1,9101,'BHN','BHN','SEED','  ',null,1.0,40.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2012/07/18 10:30:00','3000/01/01 00:00:00',null),
 ('ABC','XX',1,3,1,9101,'BHE','BHE','SEED','  ',null,1.0,40.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2012/07/18 10:30:00','3000/01/01 00:00:00',null),
 ('ABC','XX',1,4,1,9102,'EHZ','EHZ','SEED','  ',null,5.0,100.0,0.0001,'CG','STEIM2',0,(select min(id) from D_Unit where name='M/S'),(select min(id) from D_Unit where name='A'),512,'2012/07/18 10:30:00','3000/01/01 00:00:00',null);
