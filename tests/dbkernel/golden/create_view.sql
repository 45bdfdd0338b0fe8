delete from METATABLE where TABLE_NAME = 'JOBS_VIEW'
GO
delete from METAFIELD where TABLE_NAME = 'JOBS_VIEW'
GO
delete from TABLELINK where PARENT = 'JOBS_VIEW' or CHILD = 'JOBS_VIEW'
GO
delete from ROLEPERM where TABLE_NAME = 'JOBS_VIEW'
GO
select id from sysobjects where id = object_id('JOBS_VIEW')
GO
create VIEW dbo.JOBS_VIEW as 
select JOBS_ID, NAME from JOBS
GO
insert into METATABLE(TABLE_NAME,KEY_FIELDS,SYSTEM,CUSTOM,OWNER_NAME,
INSERT_HEAD,INSERT_BODY,UPDATE_HEAD,UPDATE_BODY,DELETE_HEAD,DELETE_BODY,REPL,
BASE_TABLE, OBJECT_KIND,TRACE_LOG, MIRROR_KEY_FIELDS, IS_AUX)
values(?,?,?,?,'',
?,?,?,?,?,?,?,
?, ?, ?, ?, ?)
GO
insert into METAFIELD(TABLE_NAME,FIELD_NAME,REQUIRED,VISIBLE,METATYPE,CUSTOM,DATATYPE,FSIZE,FPREC,ORIGIN, NATIVE_NAME)
values (?,?,?,?,?,?,?,?,?,?, ?)
GO
insert into METAFIELD(TABLE_NAME,FIELD_NAME,REQUIRED,VISIBLE,METATYPE,CUSTOM,DATATYPE,FSIZE,FPREC,ORIGIN, NATIVE_NAME)
values (?,?,?,?,?,?,?,?,?,?, ?)
GO
grant select on JOBS_VIEW to PUBLIC
GO
insert into ROLEPERM(DBROLE_ID,TABLE_NAME,ACTION,KIND)
values(0,'JOBS_VIEW',?,1)
GO
delete from TABLELINK where PARENT = ? and CHILD = ? and REF_FIELDS = ?
GO
insert into TABLELINK(PARENT,CHILD,KEY_FIELDS,REF_FIELDS,DEL_ACT,CUSTOM, KIND)
values(?,?,?,?,?,?, ?)
GO
update METAFIELD set ORD = c.colorder
from syscolumns c, METAFIELD MF 
where c.id = object_id(MF.TABLE_NAME) and c.name = MF.FIELD_NAME
and Upper(MF.TABLE_NAME) = Upper('JOBS_VIEW')
GO
select * from METATABLE where TABLE_NAME='JOBS_VIEW' order by TABLE_NAME
GO
select * from METAFIELD where TABLE_NAME='JOBS_VIEW' order by TABLE_NAME,ORD
GO
select * from TABLELINK where CHILD='JOBS_VIEW' or PARENT='JOBS_VIEW'
GO
