update MEDECINS set RM_DATABASES_ID = (select max(RM_DATABASES_ID) from RM_DATABASES where IS_LOCAL = 1)
where IsNull(LOGIN, '') <> ''
and IsNull(RM_DATABASES_ID, 0) = 0
and exists(select * from RM_DATABASES where IS_LOCAL = 1)
