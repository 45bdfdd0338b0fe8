select VALUE from _KRN_SYS_FLAGS where Upper(FLAG) = Upper('USE_BOOLEAN_CHAR')
GO
select OBJECT_KIND from METATABLE where TABLE_NAME = 'JOBS'
GO
select IS_AUX from METATABLE where TABLE_NAME = 'JOBS'
GO
select CHILD from TABLELINK 
where CHILD = 'JOBS' and PARENT = 'RM_DATABASES' and REF_FIELDS = 'KRN_CREATE_DATABASE_ID'
GO
select CHILD from TABLELINK 
where CHILD = 'JOBS' and PARENT = 'RM_DATABASES' and REF_FIELDS = 'KRN_MODIFY_DATABASE_ID'
GO
delete from METATABLE where TABLE_NAME = 'JOBS'
GO
delete from METAFIELD where TABLE_NAME = 'JOBS'
GO
delete from TABLELINK where PARENT = 'JOBS' or CHILD = 'JOBS'
GO
delete from ROLEPERM where TABLE_NAME = 'JOBS'
GO
select id from sysobjects where id = object_id('JOBS')
GO
if exists (select * from sysobjects where id = object_id('dbo.tD_JOBS'))
GO
drop trigger dbo.tD_JOBS
GO
if exists (select * from sysobjects where id = object_id('dbo.tI_JOBS'))
GO
drop trigger dbo.tI_JOBS
GO
if exists (select * from sysobjects where id = object_id('dbo.tU_JOBS'))
GO
drop trigger dbo.tU_JOBS
GO
select DELETE_HEAD,DELETE_BODY,KEY_FIELDS,REPL,TRACE_LOG, IS_AUX from METATABLE where TABLE_NAME = 'JOBS'
GO
select 1 where exists
(
  select * from METATABLE T, METAFIELD F
  where T.TABLE_NAME = 'JOBS'
    and F.TABLE_NAME = T.TABLE_NAME
    and F.FIELD_NAME = T.KEY_FIELDS
    and F.DATATYPE in (1,2)
)
GO
select L.PARENT, L.CHILD, L.KEY_FIELDS, L.REF_FIELDS, L.DEL_ACT
from TABLELINK L, METATABLE T
where L.PARENT = ? and L.DEL_ACT <> ''
  and L.CHILD = T.TABLE_NAME
  and IsNull(T.IS_AUX, 'F') = 'F'
order by case L.DEL_ACT when 'R' then 1 when 'X' then 1 when 'C' then 2 else 3 end
GO
select L.PARENT, L.CHILD, L.KEY_FIELDS, L.REF_FIELDS, L.DEL_ACT
from TABLELINK L, METATABLE T
where L.CHILD = ? and L.DEL_ACT = 'X'
  and L.PARENT = T.TABLE_NAME
  and IsNull(T.IS_AUX, 'F') = 'F'
GO
select id from sysobjects where id = object_id('dbo.tD_JOBS')
GO
select DELETE_HEAD,DELETE_BODY,KEY_FIELDS,REPL,TRACE_LOG, IS_AUX from METATABLE where TABLE_NAME = 'JOB_CATEGORIES'
GO
select 1 where exists
(
  select * from METATABLE T, METAFIELD F
  where T.TABLE_NAME = 'JOB_CATEGORIES'
    and F.TABLE_NAME = T.TABLE_NAME
    and F.FIELD_NAME = T.KEY_FIELDS
    and F.DATATYPE in (1,2)
)
GO
select L.PARENT, L.CHILD, L.KEY_FIELDS, L.REF_FIELDS, L.DEL_ACT
from TABLELINK L, METATABLE T
where L.PARENT = ? and L.DEL_ACT <> ''
  and L.CHILD = T.TABLE_NAME
  and IsNull(T.IS_AUX, 'F') = 'F'
order by case L.DEL_ACT when 'R' then 1 when 'X' then 1 when 'C' then 2 else 3 end
GO
select L.PARENT, L.CHILD, L.KEY_FIELDS, L.REF_FIELDS, L.DEL_ACT
from TABLELINK L, METATABLE T
where L.CHILD = ? and L.DEL_ACT = 'X'
  and L.PARENT = T.TABLE_NAME
  and IsNull(T.IS_AUX, 'F') = 'F'
GO
select id from sysobjects where id = object_id('dbo.tD_JOB_CATEGORIES')
GO
alter trigger tD_JOB_CATEGORIES on JOB_CATEGORIES for DELETE as
GO
drop table JOBS
GO
