CREATE PROCEDURE [dbo].[pl_GetModelsList]
AS
BEGIN
  SET NOCOUNT ON
  SELECT PL_PARAM_ID AS pl_param_id, NOM AS name, DEBUT_TRANCHE AS debut_tranche, fin_tranche,
         DUREE_TRANCHE AS duree_tranche
  FROM PL_PARAM
END
