CREATE PROCEDURE [dbo].[pl_GetModelsList]
  @WebAccess bit
AS
BEGIN
  SET NOCOUNT ON
  IF ISNULL(@WebAccess, 0) = 0
    SELECT PL_PARAM_ID AS pl_param_id, NOM AS name, DEBUT_TRANCHE AS debut_tranche, fin_tranche,
           DUREE_TRANCHE AS duree_tranche
    FROM PL_PARAM
  ELSE
    SELECT PL_PARAM_ID AS pl_param_id, WEB_NAME AS name, DEBUT_TRANCHE AS debut_tranche, fin_tranche,
           DUREE_TRANCHE AS duree_tranche
    FROM PL_PARAM
    WHERE WEB_ACCESS = @WebAccess
END
